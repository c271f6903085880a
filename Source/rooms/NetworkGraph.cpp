/*
 * Runs a graph of rooms, each owning a feedback delay network, joined by one-way pipes whose gains
 * sit in connections. Adding a room or pipe recomputes a processing order and marks the flat node
 * table dirty; the next process or processBlock rebuilds it with room pointers, pan gains and
 * routes. Each sample, the pre-delayed mono input feeds unfed rooms; each room then runs in order,
 * pushes its mid output through its pipes into its destinations, and adds to the left, right and
 * side sums. finishSample then applies widening, narrowing, tone filters and wet/dry. Acyclic
 * graphs run room by room in stretches; graphs with a cycle run one sample at a time.
 */
#include "rooms/NetworkGraph.h"

#include "simd/Float4.h" // ORVANTH_INLINE

#include <algorithm>
#include <cmath>

namespace Morrowhall
{
namespace
{
constexpr float kTwoPi = 6.28318530717958647f;
constexpr float kQuarterPi = 1.5707964f * 0.5f; // pan angle per unit: -1 -> 0, +1 -> pi/2
constexpr float kInvSqrt2 = 0.70710677f;

constexpr double kWidthSmoothingSeconds = 0.02;
constexpr double kSideHighPassHz = 150.0;
constexpr float kWidthRange = 0.35f;       // width 1.35 widens fully
constexpr float kWidthSilence = 1.0e-6f;   // widening below this is off
constexpr float kLowPassSkipHz = 19900.0f; // at or above: no low-pass
constexpr float kHighPassSkipHz = 21.0f;   // at or below: no high-pass

constexpr float kMinScale = 0.1f;
constexpr float kMaxScale = 4.0f;
constexpr float kMinBrightness = 0.1f;
constexpr float kMaxBrightness = 2.0f;
constexpr float kMaxMorph = 1.0f;

float limitTo (float value, float lo, float hi) noexcept { return std::max (lo, std::min (hi, value)); }

// Only widths above 1 widen: width 1.175 gives 0.175 / 0.35 = 0.5, and any width at or below 1
// gives 0.
float widthAmountFor (float width) noexcept { return limitTo ((width - 1.0f) / kWidthRange, 0.0f, 1.0f); }
} // namespace


NetworkGraph::NetworkGraph()
{
    // Full capacity up front: adding rooms and pipes never moves a connection.
    rooms.reserve (kMaxRooms);
    // Routes keep pointers into connections, so its capacity must cover kMaxPipes; addPipe refuses
    // beyond that, so push_back never reallocates it.
    pipes.reserve (kMaxPipes);
    connections.reserve (kMaxPipes);
    processingOrder.reserve (kMaxRooms);
    spareRooms.reserve (2 * kMaxRooms);
    sparePipes.reserve (2 * kMaxPipes);
}

NetworkGraph::~NetworkGraph() = default;

void NetworkGraph::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // One-pole coefficient for a 20 ms time constant; at 48 kHz it is 1 - exp(-1/960), about
    // 0.00104 per sample.
    widthSmoothing = static_cast<float> (1.0 - std::exp (-1.0 / (kWidthSmoothingSeconds * newSampleRate)));
    // Pole radius of the side high-pass; at 48 kHz exp(-2π·150/48000) is about 0.981.
    sideHighPassCoefficient =
        static_cast<float> (std::exp (-2.0 * 3.14159265358979323846 * kSideHighPassHz / newSampleRate));
    widthAmount = 0.0f;
    sideInputPrevious = sideStage1 = sideStage1Previous = sideStage2 = 0.0f;
    clearToneFilters();
    preDelayLine.prepare (newSampleRate, kPreDelaySeconds);

    // Spares are brought to the new rate now, so a later addRoom at this rate only has to restart
    // one, not size its buffers.
    for (auto& room : spareRooms)
        room->restart (0, newSampleRate);
    // Tops the spare pool up to kPreparedRooms; this is where prepare allocates.
    while (spareRooms.size() < kPreparedRooms)
    {
        spareRooms.push_back (std::make_unique<Room> (0));
        spareRooms.back()->restart (0, newSampleRate);
    }
    for (auto& pipe : sparePipes)
        pipe->restart (0, newSampleRate);
    while (sparePipes.size() < kPreparedPipes)
    {
        sparePipes.push_back (std::make_unique<Pipe>());
        sparePipes.back()->restart (0, newSampleRate);
    }
}

void NetworkGraph::clear() noexcept
{
    widthAmount = 0.0f;
    sideInputPrevious = sideStage1 = sideStage1Previous = sideStage2 = 0.0f;
    clearToneFilters();
    for (auto& room : rooms)
    {
        // Silences the room's lines and filters, but its settings stay.
        room->network.clear();
        // In a loop a pipe's last output waits here for the next sample.
        room->input = 0.0f;
    }
    for (auto& pipe : pipes)
        pipe->clear();
    preDelayLine.clear();
}

void NetworkGraph::clearToneFilters() noexcept
{
    lowPassLeft = lowPassRight = highPassLeft = highPassRight = TwoPoleState{};
}

int NetworkGraph::addRoom()
{
    // Returns -1 when the graph is full; callers must check before using the id.
    if (rooms.size() >= kMaxRooms)
        return -1;

    // Ids only grow and are never reused until removeAllRoomsAndPipes resets the counter to 0.
    const int id = nextRoomId++;
    std::unique_ptr<Room> fresh;
    if (spareRooms.empty())
        fresh = std::make_unique<Room> (id);
    else
    {
        fresh = std::move (spareRooms.back());
        spareRooms.pop_back();
    }
    // A spare keeps its buffers: at an unchanged rate this allocates nothing.
    fresh->restart (id, sampleRate);
    rooms.push_back (std::move (fresh));
    auto& room = *rooms.back();
    room.applyToNetwork();
    // Also marks the nodes dirty, so the new room is picked up on the next process call.
    updateProcessingOrder();
    return id;
}

int NetworkGraph::addPipe (int fromRoom, int toRoom)
{
    // A pipe from a room to itself is accepted; it feeds that room and leaves it out of the
    // topological order, which makes the graph cyclic.
    if (pipes.size() >= kMaxPipes || findRoom (fromRoom) == nullptr || findRoom (toRoom) == nullptr)
        return -1;

    const int id = nextPipeId++;
    std::unique_ptr<Pipe> fresh;
    if (sparePipes.empty())
        fresh = std::make_unique<Pipe>();
    else
    {
        fresh = std::move (sparePipes.back());
        sparePipes.pop_back();
    }
    fresh->restart (id, sampleRate);
    pipes.push_back (std::move (fresh));
    auto& pipe = *pipes.back();
    pipe.fromRoom = fromRoom;
    pipe.toRoom = toRoom;

    // Gains live on the connection, not the pipe; routes point at it, and the glide reads and
    // writes it.
    Connection connection;
    connection.pipeId = id;
    connection.fromRoom = fromRoom;
    connection.toRoom = toRoom;
    connections.push_back (connection);

    updateProcessingOrder();
    return id;
}

void NetworkGraph::removeAllRoomsAndPipes() noexcept
{
    // The nodes point into what is destroyed here: forget them first.
    numNodes = 0;
    numInputRooms = 0;
    // Forces a rebuild before the next process, so the cleared nodes are never read.
    nodesDirty = true;

    // Kept for the next build; a graph that held more than its limit of spares frees the rest.
    for (auto& room : rooms)
        if (spareRooms.size() < spareRooms.capacity())
            spareRooms.push_back (std::move (room));
    for (auto& pipe : pipes)
        if (sparePipes.size() < sparePipes.capacity())
            sparePipes.push_back (std::move (pipe));
    rooms.clear();
    pipes.clear();
    connections.clear();
    processingOrder.clear();
    // Ids restart at 0, so ids taken before this call name new rooms and pipes afterwards.
    nextRoomId = 0;
    nextPipeId = 0;
}

void NetworkGraph::updateProcessingOrder()
{
    // Kahn's order with a stack, indexed by position in rooms; fixed capacity, so a rebuild
    // allocates nothing here.
    const auto n = rooms.size();
    std::array<int, kMaxRooms> inDegree{};
    std::array<std::array<std::size_t, kMaxPipes>, kMaxRooms> successors{};
    std::array<std::size_t, kMaxRooms> numSuccessors{};

    // Ids map to positions by a linear search; the arrays below are indexed by position, not id.
    const auto indexOf = [this] (int id) -> std::ptrdiff_t
    {
        for (std::size_t i = 0; i < rooms.size(); ++i)
            if (rooms[i]->id == id)
                return static_cast<std::ptrdiff_t> (i);
        return -1;
    };

    for (const auto& c : connections)
    {
        const auto from = indexOf (c.fromRoom);
        const auto to = indexOf (c.toRoom);
        // A connection whose room is gone is ignored rather than counted toward any in-degree.
        if (from < 0 || to < 0)
            continue;
        const auto f = static_cast<std::size_t> (from);
        // At most kMaxPipes connections exist, so no room's successor list can overflow.
        successors[f][numSuccessors[f]++] = static_cast<std::size_t> (to);
        ++inDegree[static_cast<std::size_t> (to)];
    }

    processingOrder.clear();
    std::array<bool, kMaxRooms> placed{};
    std::array<std::size_t, kMaxRooms> stack{};
    std::size_t stackSize = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (inDegree[i] == 0)
            stack[stackSize++] = i;

    // The stack pops the last pushed room first: with pipes 0→1 and 0→2, it pops 0, pushes 1 then
    // 2, and the order is 0, 2, 1.
    while (stackSize > 0)
    {
        const auto i = stack[--stackSize];
        processingOrder.push_back (rooms[i]->id);
        placed[i] = true;
        for (std::size_t k = 0; k < numSuccessors[i]; ++k)
        {
            const auto s = successors[i][k];
            if (--inDegree[s] == 0)
                stack[stackSize++] = s;
        }
    }

    // Rooms on or behind a cycle keep their creation order.
    acyclic = true;
    // With A→B, B→A and B→C, no room ever reaches in-degree 0, so all three are appended in
    // creation order and acyclic is false.
    for (std::size_t i = 0; i < n; ++i)
        if (!placed[i])
        {
            processingOrder.push_back (rooms[i]->id);
            acyclic = false;
        }

    nodesDirty = true;
}

void NetworkGraph::rebuildNodes() noexcept
{
    numInputRooms = 0;
    for (const auto& room : rooms)
    {
        // A room is an input room only if no connection ends at it; a self-pipe counts as feeding
        // it.
        const bool fed = std::any_of (connections.begin(), connections.end(),
                                      [&room] (const Connection& c) { return c.toRoom == room->id; });
        if (!fed)
            inputRooms[numInputRooms++] = room.get();
    }
    // When every room is fed (a ring, say), the first created room takes the input so the graph
    // still sounds.
    if (numInputRooms == 0 && !rooms.empty())
        inputRooms[numInputRooms++] = rooms.front().get();

    numNodes = 0;
    for (const int id : processingOrder)
    {
        Room* room = findRoom (id);
        // Ids the order names but the graph no longer holds are skipped.
        if (room == nullptr || numNodes >= kMaxRooms)
            continue;

        auto& node = nodes[numNodes++];
        node.room = room;
        // Equal-power pan: pan -1 gives angle 0 (left = level, right = 0), and pan 0 gives π/4
        // (both level × 0.707).
        const float angle = (room->pan + 1.0f) * kQuarterPi;
        node.gainLeft = room->level * std::cos (angle);
        node.gainRight = room->level * std::sin (angle);

        node.numRoutes = 0;
        // Taken by reference so each route stores a pointer into connections itself, where the
        // gliding gains are kept.
        for (auto& c : connections)
        {
            if (c.fromRoom != id)
                continue;
            Pipe* pipe = findPipe (c.pipeId);
            Room* destination = findRoom (c.toRoom);
            if (pipe != nullptr && destination != nullptr && node.numRoutes < kMaxPipes)
                node.routes[node.numRoutes++] = {&c, pipe, destination, 0};
        }
    }

    for (std::size_t i = 0; i < numNodes; ++i)
    {
        auto& node = nodes[i];
        // Stored per node so processStretch can tell which rooms take the pre-delayed input
        // without searching again.
        node.fedByInput = std::find (inputRooms.begin(), inputRooms.begin() + static_cast<std::ptrdiff_t> (numInputRooms),
                                     node.room) != inputRooms.begin() + static_cast<std::ptrdiff_t> (numInputRooms);
        // Each route's destination is found by pointer among the nodes; processStretch uses this
        // index to reach the destination's input buffer.
        for (std::size_t r = 0; r < node.numRoutes; ++r)
            for (std::size_t j = 0; j < numNodes; ++j)
                if (nodes[j].room == node.routes[r].destination)
                    node.routes[r].destinationNode = j;
    }

    nodesDirty = false;
}

void NetworkGraph::setSize (float scale) noexcept
{
    for (auto& room : rooms)
    {
        // Out-of-range scales are clamped, so 5 becomes 4; each room's geometry is then
        // recalculated and pushed to its network.
        room->geometry.scale = limitTo (scale, kMinScale, kMaxScale);
        room->geometry.recalculate();
        room->applyToNetwork();
    }
}

void NetworkGraph::setBrightness (float value) noexcept
{
    for (auto& room : rooms)
    {
        // Every room gets the same clamped value, stored on the room and passed to its network.
        room->brightness = limitTo (value, kMinBrightness, kMaxBrightness);
        room->network.setBrightness (room->brightness);
    }
}

void NetworkGraph::updateFilterCoefficients() noexcept
{
    // Guards the division by the rate below.
    if (sampleRate <= 0.0)
        return;
    const auto sr = static_cast<float> (sampleRate);
    // One-pole coefficient 1 - exp(-2π·fc/sr); 1 kHz at 48 kHz gives about 0.123.
    lowPassCoefficient = 1.0f - std::exp (-kTwoPi * lowPassCutoff / sr);
    highPassCoefficient = 1.0f - std::exp (-kTwoPi * highPassCutoff / sr);
}

Room* NetworkGraph::findRoom (int id) noexcept
{
    // Shares the const lookup; the cast only removes the const that this call added.
    return const_cast<Room*> (static_cast<const NetworkGraph&> (*this).findRoom (id));
}

const Room* NetworkGraph::findRoom (int id) const noexcept
{
    for (const auto& room : rooms)
        if (room->id == id)
            return room.get();
    return nullptr;
}

Pipe* NetworkGraph::findPipe (int id) noexcept
{
    for (auto& pipe : pipes)
        if (pipe->id == id)
            return pipe.get();
    return nullptr;
}

namespace
{
/** One sample of a room; its level steers how far its absorption leans toward heavy curtain
    next sample. */
ORVANTH_INLINE float runRoom (Room& room, float x) noexcept
{
    auto& network = room.network;
    const float m = network.process (x);

    const auto& lineOutputs = network.getLineOutputs();
    const auto numLines = network.getNumLines();
    float energy = 0.0f;
    for (std::size_t k = 0; k < numLines; ++k)
        energy += lineOutputs[k] * lineOutputs[k];
    // Mean power across the lines in use, so rooms with different line counts compare alike.
    const float rms = std::sqrt (energy / static_cast<float> (numLines));
    // Example: rms 0.2 with rmsSensitivity 0.5 gives 0.2 × 2 = 0.4; loud rooms are capped at a
    // morph of 1.
    network.setAbsorptionMorph (std::min (rms * (1.0f + 2.0f * room.rmsSensitivity), kMaxMorph));
    return m;
}
} // namespace

// Stays true after width drops to 1 or below until the smoothed amount has decayed, so widening
// fades out instead of stopping.
bool NetworkGraph::isWidening() const noexcept { return width > 1.0f || widthAmount > kWidthSilence; }

void NetworkGraph::settleWidth() noexcept { widthAmount = widthAmountFor (width); }

// Jumps every connection to its target gains so the next sample glides nothing.
void NetworkGraph::settlePipeGains() noexcept
{
    for (auto& connection : connections)
    {
        connection.inputGainNow = connection.inputGain;
        connection.outputGainNow = connection.outputGain;
    }
}

void NetworkGraph::process (float inLeft, float inRight, float& outLeft, float& outRight) noexcept
{
    // Rebuilt lazily here, on the audio thread; rebuildNodes does not allocate.
    if (nodesDirty)
        rebuildNodes();

    const float p = preDelayLine.process (0.5f * (inLeft + inRight));
    // Added on top of what pipes left from the previous sample in a cycle, not in place of it.
    for (std::size_t i = 0; i < numInputRooms; ++i)
        inputRooms[i]->input += p;

    float L = 0.0f, R = 0.0f, S = 0.0f;
    const bool widening = isWidening();

    for (std::size_t i = 0; i < numNodes; ++i)
    {
        const auto& node = nodes[i];
        Room& room = *node.room;

        const float x = room.input;
        // Zeroed once read, so pipe outputs arriving later accumulate into the next sample.
        room.input = 0.0f;
        const float m = runRoom (room, x);

        // A destination later in the order hears this sample now; an earlier one (a cycle) next sample.
        for (std::size_t r = 0; r < node.numRoutes; ++r)
        {
            const auto& route = node.routes[r];
            auto& connection = *route.connection;
            glidePipeGains (connection);
            const float y = route.pipe->process (m * connection.inputGainNow);
            route.destination->input += y * connection.outputGainNow;
        }

        L += node.gainLeft * m;
        R += node.gainRight * m;
        if (widening)
            S += 0.5f * room.network.getSideOutput() * (node.gainLeft + node.gainRight);
    }

    finishSample (L, R, S, widening, inLeft, inRight, outLeft, outRight);
}

void NetworkGraph::processBlock (float* left, float* right, int numSamples) noexcept
{
    if (nodesDirty)
        rebuildNodes();

    // In a cycle a room can be fed by a later one within the same sample, so rooms cannot run
    // whole stretches ahead of their sources.
    if (!acyclic)
    {
        for (int n = 0; n < numSamples; ++n)
            process (left[n], right[n], left[n], right[n]);
        return;
    }

    // The block is cut into stretches of kStretch samples; the last one takes the remainder.
    for (int start = 0; start < numSamples; start += kStretch)
        processStretch (left + start, right + start, std::min (kStretch, numSamples - start));
}

void NetworkGraph::processStretch (float* left, float* right, int numSamples) noexcept
{
    // Every sum below adds the same terms in the same order as process(): the input rooms take
    // the pre-delayed input first, then each pipe's output as its source room comes in order.
    const auto count = static_cast<std::size_t> (numSamples);
    for (std::size_t n = 0; n < count; ++n)
        stretchPreDelayed[n] = preDelayLine.process (0.5f * (left[n] + right[n]));

    for (std::size_t i = 0; i < numNodes; ++i)
    {
        auto& inputs = stretchInputs[i];
        Room& room = *nodes[i].room;
        std::fill (inputs.begin(), inputs.begin() + numSamples, 0.0f);
        // Input already waiting on the room enters as the stretch's first sample, as process()
        // would have read it.
        inputs[0] = room.input;
        room.input = 0.0f;
        if (nodes[i].fedByInput)
            for (std::size_t n = 0; n < count; ++n)
                inputs[n] += stretchPreDelayed[n];
    }

    for (std::size_t i = 0; i < numNodes; ++i)
    {
        const auto& node = nodes[i];
        Room& room = *node.room;
        const auto& inputs = stretchInputs[i];
        auto& mids = stretchMids[i];
        auto& sides = stretchSides[i];

        // One room runs its whole stretch before its destinations run; this holds only because
        // every route goes forward in the order.
        for (std::size_t n = 0; n < count; ++n)
        {
            const float m = runRoom (room, inputs[n]);
            mids[n] = m;
            sides[n] = room.network.getSideOutput();
        }

        for (std::size_t r = 0; r < node.numRoutes; ++r)
        {
            const auto& route = node.routes[r];
            auto& connection = *route.connection;
            auto& destination = stretchInputs[route.destinationNode];
            for (std::size_t n = 0; n < count; ++n)
            {
                // Glided once per sample inside the loop, so the gains move as far as they would
                // under process().
                glidePipeGains (connection);
                destination[n] += route.pipe->process (mids[n] * connection.inputGainNow) * connection.outputGainNow;
            }
        }
    }

    for (std::size_t n = 0; n < count; ++n)
    {
        float L = 0.0f, R = 0.0f, S = 0.0f;
        // Checked each sample, because finishSample moves widthAmount and can end the widening
        // midway through a stretch.
        const bool widening = isWidening();
        for (std::size_t i = 0; i < numNodes; ++i)
        {
            const auto& node = nodes[i];
            L += node.gainLeft * stretchMids[i][n];
            R += node.gainRight * stretchMids[i][n];
            if (widening)
                S += 0.5f * stretchSides[i][n] * (node.gainLeft + node.gainRight);
        }
        finishSample (L, R, S, widening, left[n], right[n], left[n], right[n]);
    }
}

void NetworkGraph::finishSample (float L, float R, float S, bool widening, float inLeft, float inRight,
                                 float& outLeft, float& outRight) noexcept
{
    if (widening)
    {
        const float target = widthAmountFor (width);
        widthAmount += (target - widthAmount) * widthSmoothing;
        // Snaps tiny leftovers to zero once the target is zero, so isWidening can turn false and
        // the side path stops.
        if (target == 0.0f && widthAmount < kWidthSilence)
            widthAmount = 0.0f;

        const float r = sideHighPassCoefficient;
        // Two first-order high-pass stages in series, each y = r·(y_prev + x − x_prev); only the
        // side signal passes through them.
        sideStage1 = r * (sideStage1 + S - sideInputPrevious);
        sideStage2 = r * (sideStage2 + sideStage1 - sideStage1Previous);
        sideInputPrevious = S;
        sideStage1Previous = sideStage1;

        // Added to left and taken from right, so the side widens the image without changing the
        // mid.
        const float d = widthAmount * sideStage2 * kInvSqrt2;
        L += d;
        R -= d;
    }

    // Narrowing scales only the side: width 0.5 halves it, and width 0 leaves mono.
    if (width < 1.0f)
    {
        const float mid = 0.5f * (L + R);
        const float side = width * 0.5f * (L - R);
        L = mid + side;
        R = mid - side;
    }

    if (lowPassCutoff < kLowPassSkipHz)
    {
        L = lowPassLeft.run (L, lowPassCoefficient);
        R = lowPassRight.run (R, lowPassCoefficient);
    }

    if (highPassCutoff > kHighPassSkipHz)
    {
        // High-pass as the signal minus its low-passed copy at the high-pass corner.
        L -= highPassLeft.run (L, highPassCoefficient);
        R -= highPassRight.run (R, highPassCoefficient);
    }

    // A smoothing of 1 or more jumps straight to the targets rather than overshooting them.
    if (gainSmoothing < 1.0f)
    {
        wetNow += (wet - wetNow) * gainSmoothing;
        dryNow += (dry - dryNow) * gainSmoothing;
    }
    else
        snapGains();
    // wetScale multiplies the smoothed wet gain, so wet and dry never share one factor.
    const float w = wetNow * wetScale;
    outLeft = w * L + dryNow * inLeft;
    outRight = w * R + dryNow * inRight;
}
} // namespace Morrowhall
