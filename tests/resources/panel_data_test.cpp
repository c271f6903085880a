/*
 * Checks the generated PanelData resource module against a hand-written table of its 40 resources:
 * position, resource name, original file name, data pointer and size constant. Tests confirm that
 * the module's name and file name arrays list them in table order, and that each embedded blob
 * equals the matching file under the source tree's Resources folder and is followed by two zero
 * bytes. They also check that lookup by resource name returns the same pointer, size and file
 * name, and that names outside the table give null and a zero size.
 */
#include "PanelData.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

namespace
{
// One expected resource: index is its position in namedResourceList and originalFilenames, while
// data and size are the module's own symbol and size constant, used as the expected lookup result.
struct ResourceRow
{
    int index;
    const char* name;
    const char* fileName;
    const char* data;
    int size;
};

// The resource table: position, resource name, original file name, and the module's own
// pointer and size constant for it.
std::vector<ResourceRow> resourceTable()
{
    using namespace PanelData;
    // Indexes run from 0 to 39 with no gaps, so the table's size equals the resource count checked
    // against namedResourceListSize.
    return {
        {0, "attack_strip_png", "attack_strip.png", attack_strip_png, attack_strip_pngSize},
        {1, "chip_legacy_off_png", "chip_legacy_off.png", chip_legacy_off_png, chip_legacy_off_pngSize},
        {2, "chip_legacy_on_png", "chip_legacy_on.png", chip_legacy_on_png, chip_legacy_on_pngSize},
        {3, "chip_room_abyss_off_png", "chip_room_abyss_off.png", chip_room_abyss_off_png, chip_room_abyss_off_pngSize},
        {4, "chip_room_abyss_on_png", "chip_room_abyss_on.png", chip_room_abyss_on_png, chip_room_abyss_on_pngSize},
        {5, "chip_room_alcove_off_png", "chip_room_alcove_off.png", chip_room_alcove_off_png,
         chip_room_alcove_off_pngSize},
        {6, "chip_room_alcove_on_png", "chip_room_alcove_on.png", chip_room_alcove_on_png, chip_room_alcove_on_pngSize},
        {7, "chip_room_cloud_off_png", "chip_room_cloud_off.png", chip_room_cloud_off_png, chip_room_cloud_off_pngSize},
        {8, "chip_room_cloud_on_png", "chip_room_cloud_on.png", chip_room_cloud_on_png, chip_room_cloud_on_pngSize},
        {9, "chip_room_void_off_png", "chip_room_void_off.png", chip_room_void_off_png, chip_room_void_off_pngSize},
        {10, "chip_room_void_on_png", "chip_room_void_on.png", chip_room_void_on_png, chip_room_void_on_pngSize},
        {11, "chip_setup_off_png", "chip_setup_off.png", chip_setup_off_png, chip_setup_off_pngSize},
        {12, "chip_setup_on_png", "chip_setup_on.png", chip_setup_on_png, chip_setup_on_pngSize},
        {13, "chip_stop16_off_png", "chip_stop16_off.png", chip_stop16_off_png, chip_stop16_off_pngSize},
        {14, "chip_stop16_on_png", "chip_stop16_on.png", chip_stop16_on_png, chip_stop16_on_pngSize},
        {15, "chip_stop4_off_png", "chip_stop4_off.png", chip_stop4_off_png, chip_stop4_off_pngSize},
        {16, "chip_stop4_on_png", "chip_stop4_on.png", chip_stop4_on_png, chip_stop4_on_pngSize},
        {17, "chip_synmode_couple_off_png", "chip_synmode_couple_off.png", chip_synmode_couple_off_png,
         chip_synmode_couple_off_pngSize},
        {18, "chip_synmode_couple_on_png", "chip_synmode_couple_on.png", chip_synmode_couple_on_png,
         chip_synmode_couple_on_pngSize},
        {19, "chip_synmode_halo_off_png", "chip_synmode_halo_off.png", chip_synmode_halo_off_png,
         chip_synmode_halo_off_pngSize},
        {20, "chip_synmode_halo_on_png", "chip_synmode_halo_on.png", chip_synmode_halo_on_png,
         chip_synmode_halo_on_pngSize},
        {21, "chip_synmode_strings_off_png", "chip_synmode_strings_off.png", chip_synmode_strings_off_png,
         chip_synmode_strings_off_pngSize},
        {22, "chip_synmode_strings_on_png", "chip_synmode_strings_on.png", chip_synmode_strings_on_png,
         chip_synmode_strings_on_pngSize},
        {23, "delta_orvanth_s0_png", "delta_orvanth_s0.png", delta_orvanth_s0_png, delta_orvanth_s0_pngSize},
        {24, "delta_orvanth_s1_png", "delta_orvanth_s1.png", delta_orvanth_s1_png, delta_orvanth_s1_pngSize},
        {25, "delta_orvanth_s2_png", "delta_orvanth_s2.png", delta_orvanth_s2_png, delta_orvanth_s2_pngSize},
        {26, "delta_orvanth_s3_png", "delta_orvanth_s3.png", delta_orvanth_s3_png, delta_orvanth_s3_pngSize},
        {27, "delta_orvanth_s4_png", "delta_orvanth_s4.png", delta_orvanth_s4_png, delta_orvanth_s4_pngSize},
        {28, "delta_orvanth_s5_png", "delta_orvanth_s5.png", delta_orvanth_s5_png, delta_orvanth_s5_pngSize},
        {29, "delta_orvanth_s6_png", "delta_orvanth_s6.png", delta_orvanth_s6_png, delta_orvanth_s6_pngSize},
        {30, "delta_orvanth_s7_png", "delta_orvanth_s7.png", delta_orvanth_s7_png, delta_orvanth_s7_pngSize},
        {31, "effect_strip_png", "effect_strip.png", effect_strip_png, effect_strip_pngSize},
        {32, "form_strip_png", "form_strip.png", form_strip_png, form_strip_pngSize},
        {33, "release_strip_png", "release_strip.png", release_strip_png, release_strip_pngSize},
        {34, "roomdecay_strip_png", "roomdecay_strip.png", roomdecay_strip_png, roomdecay_strip_pngSize},
        {35, "roomsize_strip_png", "roomsize_strip.png", roomsize_strip_png, roomsize_strip_pngSize},
        {36, "space_strip_png", "space_strip.png", space_strip_png, space_strip_pngSize},
        {37, "orvanth_strip_png", "orvanth_strip.png", orvanth_strip_png, orvanth_strip_pngSize},
        {38, "orvanth_v3_bg_png", "orvanth_v3_bg.png", orvanth_v3_bg_png, orvanth_v3_bg_pngSize},
        {39, "orvanth_v3_manifest_json", "orvanth_v3_manifest.json", orvanth_v3_manifest_json,
         orvanth_v3_manifest_jsonSize},
    };
}

juce::File resourceFile (const char* fileName)
{
    // Points at the Resources folder under the directory given by ORVANTH_SOURCE_DIR, so tests
    // compare against the files on disk rather than against the embedded copy.
    return juce::File (ORVANTH_SOURCE_DIR).getChildFile ("Resources").getChildFile (fileName);
}
} // namespace

TEST (PanelData, TablesListEveryResourceInOrder)
{
    const auto table = resourceTable();
    // ASSERT stops the test on a count mismatch, so indexing the module's arrays below stays in
    // range.
    ASSERT_EQ (PanelData::namedResourceListSize, (int) table.size());

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.name);
        EXPECT_STREQ (PanelData::namedResourceList[row.index], row.name);
        EXPECT_STREQ (PanelData::originalFilenames[row.index], row.fileName);
    }
}

// Compares with the files in Resources/, so a module left stale by the build fails here.
TEST (PanelData, EachResourceHoldsItsFileFollowedByTwoZeros)
{
    for (const auto& row : resourceTable())
    {
        SCOPED_TRACE (row.fileName);
        juce::MemoryBlock file;
        // A missing file stops this row with a failure instead of comparing against empty data.
        ASSERT_TRUE (resourceFile (row.fileName).loadFileAsData (file));

        ASSERT_NE (row.data, nullptr);
        // Sizes must match before memcmp, which reads file.getSize() bytes from both buffers.
        ASSERT_EQ ((size_t) row.size, file.getSize());
        EXPECT_EQ (std::memcmp (row.data, file.getData(), file.getSize()), 0);
        // The two bytes past the end must be zero, so the data can be read as zero-terminated
        // text, which ManifestReadsAsZeroTerminatedText depends on.
        EXPECT_EQ (row.data[row.size], 0);
        EXPECT_EQ (row.data[row.size + 1], 0);
    }
}

TEST (PanelData, LookupByResourceNameGivesTheNamedPointerAndSize)
{
    for (const auto& row : resourceTable())
    {
        SCOPED_TRACE (row.name);
        // Starting at -1 makes a lookup that never writes the size fail the size check.
        int size = -1;
        // The lookup must return the module's own pointer, compared by address, not merely equal
        // bytes.
        EXPECT_EQ (PanelData::getNamedResource (row.name, size), row.data);
        EXPECT_EQ (size, row.size);
        EXPECT_STREQ (PanelData::getNamedResourceOriginalFilename (row.name), row.fileName);
    }
}

TEST (PanelData, ManifestReadsAsZeroTerminatedText)
{
    const auto text = juce::String::fromUTF8 (PanelData::orvanth_v3_manifest_json);
    // fromUTF8 without a length stops at the first zero byte, so a byte count equal to the size
    // shows there is no zero inside the text and the terminator follows its last byte.
    EXPECT_EQ (text.getNumBytesAsUTF8(), (size_t) PanelData::orvanth_v3_manifest_jsonSize);
    EXPECT_TRUE (text.endsWithChar ('}'));
}

TEST (PanelData, NamesWithoutAResourceGiveNothing)
{
    // Near misses of real names: null, empty, the file name form, a truncated name, a trailing
    // space, a different case and a name without its suffix, plus two other byte strings.
    const char* const names[] = {nullptr,
                                 "",
                                 "attack_strip.png",
                                 "attack_strip_pn",
                                 "attack_strip_png ",
                                 "Attack_strip_png",
                                 "orvanth_v3_manifest",
                                 "\x80",
                                 "attack_strip_png\xe9"};

    for (auto* name : names)
    {
        // Null is swapped for a label so SCOPED_TRACE is never given a null char pointer.
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        // Starting non-zero lets the check below prove that a miss resets the size to 0.
        int size = 123;
        EXPECT_EQ (PanelData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (PanelData, OriginalFilenameLookup)
{
    EXPECT_STREQ (PanelData::getNamedResourceOriginalFilename ("orvanth_v3_bg_png"), "orvanth_v3_bg.png");
    // Lookup is by resource name only: the file name form, an unknown name, empty and null all
    // give nullptr.
    EXPECT_EQ (PanelData::getNamedResourceOriginalFilename ("orvanth_v3_bg.png"), nullptr);
    EXPECT_EQ (PanelData::getNamedResourceOriginalFilename ("bUtack_strip_png"), nullptr);
    EXPECT_EQ (PanelData::getNamedResourceOriginalFilename (""), nullptr);
    EXPECT_EQ (PanelData::getNamedResourceOriginalFilename (nullptr), nullptr);
}
