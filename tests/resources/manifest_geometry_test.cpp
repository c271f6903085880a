/*
 * Checks that readManifestGeometry turns a parsed manifest into a design size, two millimetre
 * arrays and a map of pad boxes, both against the embedded panel manifest and against small
 * hand-written documents. Each case parses text through readJson and compares fields, with
 * expectDefaults holding what the reader must leave when a key is absent or malformed. Wrong types
 * and wrong array lengths fall back to defaults, and one bad key never spoils the others.
 */
#include "PanelData.h"
#include "ui/ManifestGeometry.h"

#include <gtest/gtest.h>

using orvanth::ui::ManifestGeometry;
using orvanth::ui::readManifestGeometry;

namespace
{
using Box = juce::Rectangle<float>;

// Parsing happens before the reader, so the reader only ever sees a juce::var, whatever the text
// was.
ManifestGeometry readJson (const char* json) { return readManifestGeometry (juce::JSON::parse (json)); }

// The values the reader must leave when nothing usable is found: zero design size, the default
// logo and panel millimetres, and no pads.
void expectDefaults (const ManifestGeometry& g)
{
    EXPECT_EQ (g.designWidth, 0);
    EXPECT_EQ (g.designHeight, 0);
    EXPECT_EQ (g.logoMm, (std::array<float, 4>{200.0f, 6.0f, 37.0f, 10.0f}));
    EXPECT_EQ (g.panelMm, (std::array<float, 2>{240.0f, 100.0f}));
    EXPECT_TRUE (g.padRects.empty());
}
} // namespace

// The reader against the embedded manifest's own values (stated once, in the manifest tests).
TEST (ManifestGeometry, EmbeddedManifest)
{
    // The manifest is embedded as bytes and a size, so the test needs no file on disk.
    const auto root = juce::JSON::parse (juce::String::createStringFromData (PanelData::orvanth_v3_manifest_json,
                                                                             PanelData::orvanth_v3_manifest_jsonSize));
    const auto g = readManifestGeometry (root);

    // Expected values come from the same parsed document, converted the same way, so the test
    // holds whatever numbers the manifest carries.
    EXPECT_EQ (g.designWidth, (int) root["width_px"]);
    EXPECT_EQ (g.designHeight, (int) root["height_px"]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (g.logoMm[(size_t) i], (float) root["vell_logo_mm"][i]);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (g.panelMm[(size_t) i], (float) root["panel_mm"][i]);

    // Every pad is the box of its four corners, read as floats.
    auto* quads = root["gui"]["quads"].getDynamicObject();
    ASSERT_NE (quads, nullptr);
    ASSERT_EQ (g.padRects.size(), (size_t) quads->getProperties().size());
    for (const auto& pad : quads->getProperties())
    {
        SCOPED_TRACE (pad.name.toString());
        juce::Array<juce::Point<float>> corners;
        // Each corner is taken as its first two elements, and the expected pad is the smallest box
        // containing all of them.
        for (const auto& point : *pad.value.getArray())
            corners.add ({(float) point[0], (float) point[1]});
        const auto found = g.padRects.find (pad.name.toString());
        ASSERT_NE (found, g.padRects.end());
        EXPECT_EQ (found->second, Box::findAreaContainingPoints (corners.getRawDataPointer(), corners.size()));
    }

    // The VOID pad's left edge is written just below 1843; read as a float it lands on 1843, so the
    // four room pads keep one pitch and one width.
    const Box rooms[] = {g.padRects.at ("pad_room_alcove"), g.padRects.at ("pad_room_cloud"),
                         g.padRects.at ("pad_room_void"), g.padRects.at ("pad_room_abyss")};
    for (int i = 1; i < 4; ++i)
    {
        EXPECT_EQ (rooms[i].getX() - rooms[i - 1].getX(), rooms[1].getX() - rooms[0].getX()) << i;
        EXPECT_EQ (rooms[i].getWidth(), rooms[0].getWidth()) << i;
    }
}

TEST (ManifestGeometry, RootThatIsNotAnObjectLeavesEveryDefault)
{
    // Empty text, invalid or truncated JSON, arrays, numbers, strings and null are all roots that
    // are not objects.
    for (auto json :
         {"", "not json", "[]", "[{\"width_px\": 2400}]", "2400", "\"text\"", "null", "{\"width_px\": 2400"})
    {
        SCOPED_TRACE (json);
        expectDefaults (readJson (json));
    }

    expectDefaults (readManifestGeometry ({}));
}

TEST (ManifestGeometry, MissingKeysKeepTheirDefaults)
{
    expectDefaults (readJson ("{}"));

    const auto g = readJson (R"({"height_px": 1000, "gui": {}})");
    EXPECT_EQ (g.designWidth, 0);
    EXPECT_EQ (g.designHeight, 1000);
    EXPECT_TRUE (g.padRects.empty());
}

TEST (ManifestGeometry, DesignSizeFollowsTheIntegerConversion)
{
    struct Case
    {
        const char* json;
        int width, height;
    };

    // Expected conversions: numbers truncate toward zero (-3.7 gives -3), numeric text is read
    // ("500px" gives 500), true gives 1, null gives 0, and arrays or objects give 0.
    const Case cases[] = {
        {R"({"width_px": 2400.9, "height_px": -3.7})", 2400, -3},
        {R"({"width_px": "1200", "height_px": "500px"})", 1200, 500},
        {R"({"width_px": null, "height_px": true})", 0, 1},
        {R"({"width_px": [2400], "height_px": {"v": 1000}})", 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        const auto g = readJson (c.json);
        EXPECT_EQ (g.designWidth, c.width);
        EXPECT_EQ (g.designHeight, c.height);
    }
}

TEST (ManifestGeometry, MillimetreArraysAreUsedOnlyAtTheirExactLength)
{
    struct Case
    {
        const char* json;
        std::array<float, 4> logo;
        std::array<float, 2> panel;
    };

    const std::array<float, 4> defaultLogo{200.0f, 6.0f, 37.0f, 10.0f};
    const std::array<float, 2> defaultPanel{240.0f, 100.0f};

    // Each array is used only at exactly four (logo) or two (panel) elements; any other length,
    // null, an object or a string keeps that array's default, independently of the other.
    const Case cases[] = {
        {R"({"vell_logo_mm": [1.5, 2, 3, 4], "panel_mm": [120, 50.25]})", {1.5f, 2.0f, 3.0f, 4.0f}, {120.0f, 50.25f}},
        {R"({"vell_logo_mm": [1, 2, 3], "panel_mm": [120]})", defaultLogo, defaultPanel},
        {R"({"vell_logo_mm": [1, 2, 3, 4, 5], "panel_mm": [120, 50, 1]})", defaultLogo, defaultPanel},
        {R"({"vell_logo_mm": [], "panel_mm": null})", defaultLogo, defaultPanel},
        {R"({"vell_logo_mm": {"x": 1, "y": 2, "w": 3, "h": 4}, "panel_mm": "240, 100"})", defaultLogo, defaultPanel},
        {R"({"vell_logo_mm": [193.5, 6.5, 37.2, 9.0]})", {193.5f, 6.5f, 37.2f, 9.0f}, defaultPanel},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        const auto g = readJson (c.json);
        EXPECT_EQ (g.logoMm, c.logo);
        EXPECT_EQ (g.panelMm, c.panel);
    }
}

TEST (ManifestGeometry, PadIsTheBoundingBoxOfItsUsablePoints)
{
    // [30] alone, a number, a string and an object are no points; a longer array counts by its
    // first two elements. Corner order does not matter.
    const auto g = readJson (R"({"gui": {"quads": {
        "pad_a": [[40.5, 60], [30], 5, "x", {"x": 0, "y": 0}, [10, 20, 99], [25, 35]],
        "pad_b": [[7, 8], [3, 4]]
    }}})");

    // pad_a's usable points are (40.5, 60), (10, 20) and (25, 35): x runs 10 to 40.5 and y 20 to
    // 60, a box 30.5 wide and 40 high; pad_b spans (3, 4) to (7, 8).
    const std::map<juce::String, Box> expected{{"pad_a", {10.0f, 20.0f, 30.5f, 40.0f}},
                                               {"pad_b", {3.0f, 4.0f, 4.0f, 4.0f}}};
    EXPECT_EQ (g.padRects, expected);
}

TEST (ManifestGeometry, PadsWithoutAreaAreNotKept)
{
    // A pad is kept only with positive width and height; collinear or single points, unreadable
    // points, no points or a value that is not an array give no entry.
    const auto g = readJson (R"({"gui": {"quads": {
        "zero_width": [[5, 1], [5, 9], [5, 4]],
        "zero_height": [[1, 5], [9, 5]],
        "one_point": [[3, 4]],
        "short_points": [[1], [9], [5]],
        "no_points": [],
        "not_an_array": {"x": 1, "y": 2},
        "number": 12,
        "kept": [[0, 0], [1, 1]]
    }}})");

    ASSERT_EQ (g.padRects.size(), 1u);
    EXPECT_EQ (g.padRects.at ("kept"), Box (0.0f, 0.0f, 1.0f, 1.0f));
}

TEST (ManifestGeometry, GuiAndQuadsMustBeObjects)
{
    // gui as an array or null, quads as an array or string, or quads at the root instead of inside
    // gui all yield no pads.
    for (auto json :
         {R"({"gui": [{"quads": {"pad": [[0, 0], [1, 1]]}}]})", R"({"gui": {"quads": [{"pad": [[0, 0], [1, 1]]}]}})",
          R"({"gui": {"quads": "pad"}})", R"({"gui": null})", R"({"quads": {"pad": [[0, 0], [1, 1]]}})"})
    {
        SCOPED_TRACE (json);
        EXPECT_TRUE (readJson (json).padRects.empty());
    }
}

// A malformed part of the document only loses that part.
TEST (ManifestGeometry, OtherKeysSurviveAMalformedGui)
{
    // gui as a number loses only the pads; size and both millimetre arrays are still read.
    const auto g = readJson (R"({"width_px": 2400, "height_px": 1000, "gui": 7,
                                 "vell_logo_mm": [1, 2, 3, 4], "panel_mm": [10, 20]})");
    EXPECT_EQ (g.designWidth, 2400);
    EXPECT_EQ (g.designHeight, 1000);
    EXPECT_EQ (g.logoMm, (std::array<float, 4>{1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_EQ (g.panelMm, (std::array<float, 2>{10.0f, 20.0f}));
    EXPECT_TRUE (g.padRects.empty());
}
