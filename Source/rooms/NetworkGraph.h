#pragma once

#include "rooms/DelayLine.h"
#include "rooms/Pipe.h"
#include "rooms/Room.h"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace Morrowhall
{
/** One pipe of the graph: the room whose output enters it and the room its output feeds. */
struct Connection
{
    int pipeId = -1;
    int fromRoom = -1;
    int toRoom = -1;
    float inputGain = 1.0f;  // on the room output, before the pipe
    float outputGain = 1.0f; // on the pipe output, before the destination room
    float inputGainNow = 1.0f; // both as smoothed toward them for the last sample
    float outputGainNow = 1.0f;
};

/** The reverb's signal graph: up to eight rooms joined by up to sixteen pipes. A pre-delayed mono
    copy of the input feeds the rooms no pipe feeds; every room and pipe runs once per sample in
    processing order; each room is panned into the stereo sum, which is widened or narrowed,
    low- and high-passed and mixed with the dry input.

    Nothing here locks. Building (addRoom, addPipe, the builders) allocates and belongs on the
    thread that holds the owner's lock for a rebuild; process() runs on the audio thread only
    while the owner keeps every other call away, and never allocates. */
class NetworkGraph
{
public:
    static constexpr std::size_t kMaxRooms = 8;
    static constexpr std::size_t kMaxPipes = 16;
    static constexpr float kPreDelaySeconds = 0.5f; // longest pre-delay
    static constexpr std::size_t kPreparedRooms = 6; // the most any reverb preset builds
    static constexpr std::size_t kPreparedPipes = 5;

    /** A pipe leaving a node's room, with every lookup resolved. */
    struct OutgoingRoute
    {
        Connection* connection = nullptr; // live: its gains may change between samples
        Pipe* pipe = nullptr;
        Room* destination = nullptr;
        std::size_t destinationNode = 0; // the destination's place in the processing order
    };

    /** One room in processing order, with its panned level and its outgoing pipes. Fixed
        capacity, so resolving the order never allocates. */
    struct ProcessingNode
    {
        Room* room = nullptr;
        float gainLeft = 0.0f;
        float gainRight = 0.0f;
        std::array<OutgoingRoute, kMaxPipes> routes{};
        std::size_t numRoutes = 0;
        bool fedByInput = false; // hears the pre-delayed input
    };

    NetworkGraph();
    ~NetworkGraph();

    NetworkGraph (const NetworkGraph&) = delete;
    NetworkGraph& operator= (const NetworkGraph&) = delete;

    /** Sets the rate for rooms and pipes added later, the width smoothing (20 ms) and the side
        high-pass pole (150 Hz), silences the widening and the tone filters and sizes the
        pre-delay line (0.5 s, no delay set). Also sizes spare rooms and pipes for the largest
        reverb preset, which later builds reuse, so a rebuild at this rate allocates nothing.
        Existing rooms and pipes are left as they are: rebuild them. Allocates. */
    void prepare (double newSampleRate);

    /** Silences every room network and input sum, every pipe, the pre-delay line, the widening
        and the tone filters: the next sample starts from silence, as after preparing. */
    void clear() noexcept;

    // ---- Building ------------------------------------------------------------------------------

    /** Adds a room prepared at the graph's rate with its settings pushed into its network.
        Returns its id, or -1 with nothing changed when the graph holds kMaxRooms rooms. */
    int addRoom();

    /** Adds a pipe prepared at the graph's rate and its connection (unit gains) from one room
        to another. Self-loops and parallel pipes are accepted. Returns the pipe's id, or -1 with
        nothing changed when the graph holds kMaxPipes pipes or either id names no room. */
    int addPipe (int fromRoom, int toRoom);

    /** Removes every room and pipe (keeping their storage as spares for later builds), empties
        the connections and the order, and restarts both id counters at 0. */
    void removeAllRoomsAndPipes() noexcept;

    /** Topological order of the rooms by their pipes (rooms on or behind a cycle follow in
        creation order). Marks the node list for rebuilding. */
    void updateProcessingOrder();

    /** Resolves the processing order into nodes with each room's current level and pan, and
        finds the input rooms. Call once building and the rooms' level and pan are complete;
        later changes to level or pan take effect at the next call. Allocates nothing. */
    void rebuildNodes() noexcept;

    /** Chain 0 -> 1 -> ... -> n-1; pipes 5, 9, 13, ... m long, 0.6 m wide. Expects an empty graph. */
    void buildChain (int n);
    /** Binary tree of max (n, 3) rooms (i feeds 2i+1 and 2i+2); pipes 4, 7.5, 11, ... m, 0.6 m wide. */
    void buildTree (int n);
    /** Ring of max (n, 2) rooms (i feeds i+1, the last feeds 0); pipes 5, 8, 11, ... m, 0.6 m wide. */
    void buildRing (int n);
    /** Hub room 0 feeding max (n, 2) - 1 satellites; pipes 3, 8, 13, ... m, 0.5 m wide. */
    void buildStar (int n);

    // ---- Settings ------------------------------------------------------------------------------

    /** Scales every room's geometry (clamped to [0.1, 4]) and reconfigures its network. */
    void setSize (float scale) noexcept;

    /** Every room's damping control, clamped to [0.1, 2]; geometry and other settings stay. */
    void setBrightness (float value) noexcept;

    /** Tone filter weights from lowPassCutoff and highPassCutoff; kept while the rate is not positive. */
    void updateFilterCoefficients() noexcept;

    /** The widening takes the width's amount at once, skipping its smoothing. */
    void settleWidth() noexcept;

    /** Every pipe's gains take their values at once, skipping their smoothing. */
    void settlePipeGains() noexcept;

    /** The output gains take the values of wet and dry at once, skipping their smoothing. */
    void snapGains() noexcept
    {
        wetNow = wet;
        dryNow = dry;
    }

    float wet = 0.5f;
    float dry = 0.5f;
    float width = 1.0f;                    // 0 mono, 1 neutral, 2 widest
    float widthAmount = 0.0f;              // smoothed widening, 0 to 1
    float widthSmoothing = 0.001f;         // per-sample weight of widthAmount
    float sideHighPassCoefficient = 0.98f; // pole of the side high-passes
    float lowPassCutoff = 20000.0f;        // Hz; 19900 and above skips the low-pass
    float highPassCutoff = 20.0f;          // Hz; 21 and below skips the high-pass
    float wetScale = 1.0f;                 // the owner's fade of the processed signal, 0 to 1
    float gainSmoothing = 1.0f;            // per-sample weight toward wet and dry; 1 follows at once
    float pipeGainSmoothing = 1.0f;        // per-sample weight toward each pipe's gains; 1 follows at once
    DelayLine preDelayLine;                // delay in samples of the mono input

    // ---- Processing ----------------------------------------------------------------------------

    /** One stereo sample. Requires prepare(). Resolves the nodes first if the graph changed
        since the last rebuildNodes(); either way nothing is allocated. */
    void process (float inLeft, float inRight, float& outLeft, float& outRight) noexcept;

    /** A stereo block in place, sample for sample what process() gives. Without a loop through
        the pipes each room runs a stretch of samples before the next in processing order, which
        keeps its state in the cache; with a loop the rooms take turns every sample. */
    void processBlock (float* left, float* right, int numSamples) noexcept;

    // ---- Inspection ----------------------------------------------------------------------------

    double getSampleRate() const noexcept { return sampleRate; }
    /** The dry gain as smoothed for the last sample. */
    float getDryGainNow() const noexcept { return dryNow; }
    /** The wet gain as smoothed for the last sample (before wetScale). */
    float getWetGainNow() const noexcept { return wetNow; }
    std::size_t getNumRooms() const noexcept { return rooms.size(); }
    Room& getRoom (std::size_t index) noexcept { return *rooms[index]; }
    const Room& getRoom (std::size_t index) const noexcept { return *rooms[index]; }
    /** The first room with that id, or nullptr. */
    Room* findRoom (int id) noexcept;
    const Room* findRoom (int id) const noexcept;
    std::size_t getNumPipes() const noexcept { return pipes.size(); }
    Pipe& getPipe (std::size_t index) noexcept { return *pipes[index]; }
    const Pipe& getPipe (std::size_t index) const noexcept { return *pipes[index]; }
    std::size_t getNumConnections() const noexcept { return connections.size(); }
    Connection& getConnection (std::size_t index) noexcept { return connections[index]; }
    const Connection& getConnection (std::size_t index) const noexcept { return connections[index]; }
    const std::vector<int>& getProcessingOrder() const noexcept { return processingOrder; }
    bool areNodesCurrent() const noexcept { return !nodesDirty; }
    /** Whether the processing order follows every pipe (no loop). */
    bool isAcyclic() const noexcept { return acyclic; }
    std::size_t getNumNodes() const noexcept { return numNodes; }
    const ProcessingNode& getNode (std::size_t index) const noexcept { return nodes[index]; }
    std::size_t getNumInputRooms() const noexcept { return numInputRooms; }
    const Room& getInputRoom (std::size_t index) const noexcept { return *inputRooms[index]; }

private:
    /** Gives pipe j the length (a j + b) m, clamped to [0.1, 600], and the diameter. */
    void dimensionPipes (float lengthStep, float firstLength, float pipeDiameter) noexcept;
    Pipe* findPipe (int id) noexcept;

    /** Samples a room runs before the next takes over in processBlock. */
    static constexpr int kStretch = 64;
    /** Up to kStretch samples of an acyclic graph, room by room. */
    void processStretch (float* left, float* right, int numSamples) noexcept;
    /** The stereo sum's widening, width, tone filters and output gains, for one sample. */
    void finishSample (float L, float R, float S, bool widening, float inLeft, float inRight, float& outLeft,
                       float& outRight) noexcept;
    bool isWidening() const noexcept;
    /** Moves a pipe's gains one sample toward their values. */
    void glidePipeGains (Connection& connection) const noexcept
    {
        if (pipeGainSmoothing < 1.0f)
        {
            connection.inputGainNow += (connection.inputGain - connection.inputGainNow) * pipeGainSmoothing;
            connection.outputGainNow += (connection.outputGain - connection.outputGainNow) * pipeGainSmoothing;
        }
        else
        {
            connection.inputGainNow = connection.inputGain;
            connection.outputGainNow = connection.outputGain;
        }
    }
    void clearToneFilters() noexcept;

    /** Two cascaded one-pole low-passes per channel. */
    struct TwoPoleState
    {
        float s1 = 0.0f, s2 = 0.0f;

        float run (float in, float c) noexcept
        {
            s1 += c * (in - s1);
            s2 += c * (s1 - s2);
            return s2;
        }
    };

    double sampleRate = 44100.0;
    std::vector<std::unique_ptr<Room>> rooms;
    std::vector<std::unique_ptr<Pipe>> pipes;
    std::vector<Connection> connections;
    std::vector<int> processingOrder;
    std::vector<std::unique_ptr<Room>> spareRooms; // prepared at sampleRate, reused by addRoom
    std::vector<std::unique_ptr<Pipe>> sparePipes;
    int nextRoomId = 0;
    int nextPipeId = 0;

    float sideInputPrevious = 0.0f;
    float sideStage1 = 0.0f;
    float sideStage1Previous = 0.0f;
    float sideStage2 = 0.0f;

    float wetNow = 0.5f; // output gains as smoothed toward wet and dry
    float dryNow = 0.5f;

    float lowPassCoefficient = 1.0f;
    float highPassCoefficient = 0.0f;
    TwoPoleState lowPassLeft, lowPassRight;
    TwoPoleState highPassLeft, highPassRight;

    std::array<Room*, kMaxRooms> inputRooms{};
    std::size_t numInputRooms = 0;
    std::array<ProcessingNode, kMaxRooms> nodes{};
    std::size_t numNodes = 0;
    bool nodesDirty = true;
    bool acyclic = true;

    // processStretch: each node's input, mid and side output over the stretch, and the input.
    std::array<std::array<float, kStretch>, kMaxRooms> stretchInputs{};
    std::array<std::array<float, kStretch>, kMaxRooms> stretchMids{};
    std::array<std::array<float, kStretch>, kMaxRooms> stretchSides{};
    std::array<float, kStretch> stretchPreDelayed{};
};
} // namespace Morrowhall
