// Frame step 9: the sympathy bus, the comb strings and the panned voice mix.

#include "PluginProcessor.h"
#include "dsp/StringStretch.h"

#include <algorithm>
#include <cmath>

namespace
{
// Mixes the active voices into dryBuffer each block, either through per-voice comb strings excited
// by a shared sympathy bus or, in legacy mode, with the bus cross-feed added straight to each
// voice. mixVoicesAndStrings fixes the order: string settings (or a one-time clear of the combs on
// entering legacy), then the send level, then one of two per-sample renderers. Both renderers feed
// the bus sample by sample through feedBus, which also moves the peak followers, working on a
// local copy written back at block end. The smoothing weights come from prepareStringSmoothers,
// which needs the sample rate before any block.
constexpr int kVoices = OrvanthAudioProcessor::kNumVoices;

// Smoothers.
constexpr double kPeakReleaseSeconds = 0.03;
// A chord builds the send up over the rise time and lets it fall back over the fall time, both
// through polyState.
constexpr double kPolyRiseSeconds = 1.6;
constexpr double kPolyFallSeconds = 1.1;
constexpr double kSendSeconds = 0.025;
constexpr double kStringGainSeconds = 0.1;
// A change of mode or of "Orvanth" moves the channel gain and the strings' level along a
// line this long rather than stepping at the block's first sample.
constexpr double kChannelGlideSeconds = 0.01;

// Tuning and decay.
constexpr float kLowestStringHz = 25.0f;
constexpr float kHighestStringHz = 5000.0f;
constexpr float kMinStretch = 0.5f;
constexpr float kMaxStretch = 4.0f;

// Level normalisation across ringing strings.
constexpr float kAudibleEnergy = 1.0e-9f;
constexpr float kMinStringGain = 0.35f;
constexpr float kMaxStringGain = 2.0f;

// Send: more voices share the bus at a lower level each; a chord builds it up over seconds.
constexpr float kPolyExponent = -0.7f;
constexpr float kPolyShare = 0.55f;
constexpr float kSendFloor = 0.45f;

// The per-sample loop.
constexpr float kChannelGain = 0.708f; // about -3 dB
constexpr float kHaloDuck = 0.5f;      // "Halo" leaves room for its own strings
constexpr float kCrossKnee = 0.5f;     // bus strength above which a loud chord drives the bus
constexpr float kCrossDrive = 0.6f;
constexpr float kSelfExcite = 0.07f; // how much of its own voice a held string hears
constexpr float kStringLevel = 2.4f;

constexpr int kHaloMode = 1;
constexpr int kCoupleMode = 2;

// Stays within (-1, 1) and is close to v for small v: 1 gives 0.707, 3 gives 0.949.
inline float softClip (float v) noexcept { return v / std::sqrt (1.0f + v * v); }

/** tanh of a non-negative drive: a [7/6] Pade form, within 1e-6 of tanh up to 3 and far
    cheaper than the library call, which takes the rare larger arguments. */
inline float driveTanh (float x) noexcept
{
    // The only caller passes a value clamped at zero, so no branch for negative input is needed.
    if (x > 3.0f)
        return std::tanh (x);
    const float x2 = x * x;
    return x * (135135.0f + x2 * (17325.0f + x2 * (378.0f + x2))) /
           (135135.0f + x2 * (62370.0f + x2 * (3150.0f + 28.0f * x2)));
}

using VoiceData = std::array<const float*, kVoices>;

/** One sample into the bus: the peak followers move, and each active voice is written,
    driven harder the louder the other voices are. */
inline void feedBus (orvanth::SympathyBus& bus, const VoiceData& voices, std::array<float, kVoices>& followers,
                     float release, float drive, int i) noexcept
{
    bus.advance();

    float sum = 0.0f;
    for (int k = 0; k < kVoices; ++k)
    {
        const float* voice = voices[(size_t) k];
        const float level = voice != nullptr ? std::abs (voice[i]) : 0.0f;
        auto& follower = followers[(size_t) k];
        // Peak hold with exponential release: a louder sample is taken at once, otherwise the
        // follower decays by release each sample; a null slot decays toward zero.
        follower = std::max (level, release * follower);
        sum += follower;
    }

    for (int k = 0; k < kVoices; ++k)
    {
        const float* voice = voices[(size_t) k];
        if (voice == nullptr)
            continue;

        float x = voice[i];
        if (drive > 0.0f)
            x *= 1.0f + drive * driveTanh (kCrossDrive * std::max (0.0f, sum - followers[(size_t) k]));
        bus.write (k, x);
    }
}
} // namespace

void OrvanthAudioProcessor::prepareStringSmoothers (double sampleRate)
{
    // Per-sample decay reaching 1/e after 30 ms: at 48 kHz, exp(-1/1440), about 0.99931.
    peakReleaseWeight = (float) std::exp (-1.0 / (kPeakReleaseSeconds * sampleRate));
    peakFollowers.fill (0.0f);
    // One-pole weights 1 - exp(-1/(T * fs)); the per-block updates multiply them by numSamples and
    // clamp, stepping once per block rather than once per sample.
    polyUpWeight = (float) (1.0 - std::exp (-1.0 / (kPolyRiseSeconds * sampleRate)));
    polyDownWeight = (float) (1.0 - std::exp (-1.0 / (kPolyFallSeconds * sampleRate)));
    polyState = 0.0f;
    sendWeight = (float) (1.0 - std::exp (-1.0 / (kSendSeconds * sampleRate)));
    sendState = 0.0f;

    // Glide length in samples: 10 ms at 48 kHz is 480.
    const int glide = (int) std::lround (kChannelGlideSeconds * sampleRate);
    channelGainGlide.prepare (glide);
    stringLevelGlide.prepare (glide);
}

void OrvanthAudioProcessor::mixVoicesAndStrings (const BlockModes& modes, int numSamples)
{
    // Outside legacy the combs are set every block; entering legacy clears them once, tracked by
    // combsRunning, so a return to string mode starts from silent combs.
    if (!modes.legacy)
    {
        updateStringSettings (modes, numSamples);
    }
    else if (combsRunning)
    {
        for (auto& comb : combs)
            comb.clear();
        combsRunning = false;
    }

    // Both renderers read sendState, so it is updated in either mode.
    updateSendLevel (modes, numSamples);

    if (modes.legacy)
        renderLegacyChannels (modes, numSamples);
    else
        renderStringChannels (modes, numSamples);
}

void OrvanthAudioProcessor::updateStringSettings (const BlockModes& modes, int numSamples)
{
    // One stretch for all combs, from bus strength and clamped to [0.5, 4].
    const float stretch =
        juce::jlimit (kMinStretch, kMaxStretch, 1.0f + orvanth::stringStretchAmount (modes.busStrength));

    for (size_t k = 0; k < combs.size(); ++k)
    {
        auto& comb = combs[k];
        comb.setStretch (stretch);

        // A non-null activeVoiceData[k] marks slot k as having audio this block, and only then is
        // voices[k] read; a comb whose voice is gone keeps its last frequency and is released.
        if (activeVoiceData[k] != nullptr)
        {
            const auto* voice = voices[k];
            comb.setFrequency (juce::jlimit (kLowestStringHz, kHighestStringHz, voice->noteFrequency));
            comb.setHeld (voice->isKeyDown() || voice->isSustainPedalDown());
        }
        else
        {
            comb.setHeld (false);
        }
    }

    // Ringing strings are pulled towards a common level, so one loud string does not
    // mask the others.
    int ringing = 0;
    double energySum = 0.0;
    for (const auto& comb : combs)
    {
        if (comb.isRinging())
        {
            ++ringing;
            energySum += (double) comb.getEnergy();
        }
    }

    const float mean = ringing > 0 ? (float) (energySum / ringing) : 0.0f;
    // The fraction of the 100 ms smoothing time this block covers, capped at 1: 512 samples at 48
    // kHz give about 0.107.
    const float weight = std::min (1.0f, (float) (numSamples / (kStringGainSeconds * currentSampleRate)));

    for (size_t k = 0; k < combs.size(); ++k)
    {
        const float energy = combs[k].getEnergy();
        float target = 1.0f;
        // sqrt(mean / energy) pulls energy toward the mean: a string at four times the mean gets
        // 0.5, one at a quarter gets 2, clamped to [0.35, 2]. With fewer than two ringing strings,
        // or a near-silent one, the target is 1.
        if (ringing >= 2 && energy > kAudibleEnergy)
            target = juce::jlimit (kMinStringGain, kMaxStringGain, std::sqrt (mean / energy));
        stringGains[k] += weight * (target - stringGains[k]);
    }

    combsRunning = true;
}

void OrvanthAudioProcessor::updateSendLevel (const BlockModes& modes, int numSamples)
{
    const int voiceCount = numActiveVoices;
    const bool chord = voiceCount >= 2;
    // Per-voice share (voices - 1)^-0.7: two voices give 1, three 0.616, five 0.379; a single
    // voice sends nothing.
    const float share = chord ? std::pow ((float) (voiceCount - 1), kPolyExponent) : 0.0f;
    const float polyTarget = chord ? 1.0f : 0.0f;

    const float rate = polyTarget > polyState ? polyUpWeight : polyDownWeight;
    // polyState moves toward 1 while a chord holds and toward 0 otherwise, by numSamples times the
    // per-sample weight, clamped to [0, 1].
    polyState = juce::jlimit (0.0f, 1.0f, polyState + (polyTarget - polyState) * (float) numSamples * rate);

    // A chord fully built up gives share * busStrength * (0.55 + 0.45); a fresh chord starts from
    // 0.45 of that.
    const float target = share * modes.busStrength * (kPolyShare * polyState + kSendFloor);
    sendState += std::min (1.0f, sendWeight * (float) numSamples) * (target - sendState);
}

void OrvanthAudioProcessor::renderStringChannels (const BlockModes& modes, int numSamples)
{
    const float busStrength = modes.busStrength;
    // Positive only once busStrength passes the 0.5 knee (0.8 gives 0.6); feedBus adds no
    // cross-drive gain otherwise.
    const float drive = 2.0f * (busStrength - kCrossKnee);
    const float selfExcite = kSelfExcite * busStrength;
    const float send = sendState;
    const float release = peakReleaseWeight;
    // In mode 1 the channel gain ducks by half the "Orvanth" amount: at 1 it is 0.354 instead of
    // 0.708.
    channelGainGlide.setTarget (modes.mode == kHaloMode ? (1.0f - kHaloDuck * modes.orvanth) * kChannelGain
                                                        : kChannelGain);
    stringLevelGlide.setTarget (kStringLevel *
                                (1.0f + orvanth::kStretchLevel * orvanth::stringStretchAmount (busStrength)));

    // Per-channel values, set once for the block (and per sample only while a glide runs),
    // so the loop below only multiplies.
    std::array<bool, kVoices> excited{};
    std::array<float, kVoices> stringGain{}, gainLeft{}, gainRight{};
    const bool couple = modes.mode == kCoupleMode;
    // Builds the per-channel products of string level, normalisation gain, channel gain, pan and,
    // in mode 2, coupleGains; it is rerun whenever a glide steps.
    auto setGains = [&] (float channelGain, float stringLevel)
    {
        for (size_t k = 0; k < (size_t) kVoices; ++k)
        {
            stringGain[k] = stringLevel * stringGains[k];
            const float gain = couple ? channelGain * coupleGains[k] : channelGain;
            gainLeft[k] = gain * panLeft[k];
            gainRight[k] = gain * panRight[k];
        }
    };

    for (size_t k = 0; k < (size_t) kVoices; ++k)
    {
        const auto* voice = voices[k];
        // Only held voices, by key or sustain pedal, feed their string; a released string gets
        // zero input and only rings down.
        excited[k] = activeVoiceData[k] != nullptr && (voice->isKeyDown() || voice->isSustainPedalDown());
    }
    setGains (channelGainGlide.getValue(), stringLevelGlide.getValue());
    bool gliding = channelGainGlide.isGliding() || stringLevelGlide.isGliding();

    // feedBus moves the local follower copy each sample, and the copy is stored back after the
    // loop.
    const VoiceData voiceData = activeVoiceData;
    auto followers = peakFollowers;
    auto* left = dryBuffer.getWritePointer (0);
    auto* right = dryBuffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        feedBus (sympathyBus, voiceData, followers, release, drive, i);

        // While either glide runs, both step once per sample and the gain arrays are rebuilt; once
        // both finish, the last values hold for the rest of the block.
        if (gliding)
        {
            const float channelGain = channelGainGlide.next();
            setGains (channelGain, stringLevelGlide.next());
            gliding = channelGainGlide.isGliding() || stringLevelGlide.isGliding();
        }

        float sumLeft = 0.0f, sumRight = 0.0f;
        for (int k = 0; k < kVoices; ++k)
        {
            const float* voice = voiceData[(size_t) k];
            auto& comb = combs[(size_t) k];
            // A slot is skipped only when it has no voice and a silent comb, so a released string
            // keeps ringing into the mix after its voice ends.
            if (voice == nullptr && !comb.isRinging())
                continue;

            const float x = voice != nullptr ? voice[i] : 0.0f;
            float input = 0.0f;
            if (excited[(size_t) k])
            {
                input = selfExcite * x;
                // The bus cross-feed is soft-clipped below 1 before the send scales it.
                if (send > 0.0f)
                    input += send * softClip (sympathyBus.crossFeed (k));
            }

            const auto string = comb.processSample (input);
            // The string is added on top of the dry voice, scaled by its fade, the glided level
            // and the normalisation gain.
            const float out = x + string.fade * stringGain[(size_t) k] * string.value;
            sumLeft += out * gainLeft[(size_t) k];
            sumRight += out * gainRight[(size_t) k];
        }

        // Each sample of dryBuffer is overwritten with the panned sum of all slots.
        left[i] = sumLeft;
        right[i] = sumRight;
    }

    peakFollowers = followers;
}

void OrvanthAudioProcessor::renderLegacyChannels (const BlockModes& modes, int numSamples)
{
    const float drive = 2.0f * (modes.busStrength - kCrossKnee);
    const float send = sendState;
    const float release = peakReleaseWeight;

    const VoiceData voiceData = activeVoiceData;
    auto followers = peakFollowers;
    auto* left = dryBuffer.getWritePointer (0);
    auto* right = dryBuffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        feedBus (sympathyBus, voiceData, followers, release, drive, i);

        float sumLeft = 0.0f, sumRight = 0.0f;
        for (int k = 0; k < kVoices; ++k)
        {
            const float* voice = voiceData[(size_t) k];
            if (voice == nullptr)
                continue;

            // Legacy adds the clipped bus cross-feed straight to the voice, with only the pans
            // applied and no comb or channel gain.
            float out = voice[i];
            if (send > 0.0f)
                out += send * softClip (sympathyBus.crossFeed (k));
            sumLeft += out * panLeft[(size_t) k];
            sumRight += out * panRight[(size_t) k];
        }

        left[i] = sumLeft;
        right[i] = sumRight;
    }

    peakFollowers = followers;
}
