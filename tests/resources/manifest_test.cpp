/*
 * Checks the embedded orvanth_v3 manifest JSON against fixed expectations: its text layout, which
 * numbers carry a fraction, the order and values of its top-level keys, controls, quads and
 * deltas, and that the pictures it names exist with matching sizes. Helpers in the anonymous
 * namespace read the manifest bytes from PanelData and parse them with juce::JSON. They list an
 * object's keys in stored order, cut one bracketed section out of the raw text and split it into
 * number tokens. They also read a PNG header for a file name after mapping it to a resource name.
 * Tests that need values call parseManifest, while layout tests work on the raw string so they see
 * numbers and whitespace as written.
 */
#include "PanelData.h"
#include "PngHeader.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
juce::String manifestText()
{
    // Builds the string from the embedded bytes and their size constant, so the result does not
    // depend on the zero bytes that follow the data.
    return juce::String::createStringFromData (PanelData::orvanth_v3_manifest_json,
                                               PanelData::orvanth_v3_manifest_jsonSize);
}

juce::var parseManifest()
{
    const auto root = juce::JSON::parse (manifestText());
    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
    // void; a root that is not an object is reported and the parse result is still returned.
    EXPECT_NE (root.getDynamicObject(), nullptr);
    return root;
}

// Returns property names in the order the object stores them, or an empty list for a var that is
// not an object; comparing the result with a whole list checks the key set and its order in one
// step.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;

    if (auto* o = object.getDynamicObject())
        for (auto& property : o->getProperties())
            keys.add (property.name.toString());

    return keys;
}

// The bytes between the '[' or '{' that follows key and its matching bracket.
juce::String sectionOf (const juce::String& text, const juce::String& key)
{
    // Only the form "key": followed by one space is found, matching the manifest's layout; a key
    // written any other way gives an empty string.
    const auto start = text.indexOf ("\"" + key + "\": ");
    if (start < 0)
        return {};

    // Skips the quote, key, quote, colon and space: for "panel_mm" (8 characters) the pattern is
    // 12 characters long, so open is start + 12, the opening bracket.
    const auto open = start + key.length() + 4;
    int depth = 0;

    for (int i = open; i < text.length(); ++i)
    {
        const auto c = text[i];
        // Brackets raise and lower the depth and every other character leaves it unchanged, so
        // depth first returns to zero on the bracket that matches the one at open.
        depth += (c == '[' || c == '{') ? 1 : (c == ']' || c == '}') ? -1 : 0;

        if (depth == 0)
            return text.substring (open, i + 1);
    }

    // Reached only when the section never closes before the end of the text.
    return {};
}

// Number tokens of a piece of JSON, as written.
juce::StringArray numbersIn (const juce::String& json)
{
    juce::StringArray numbers;
    juce::String current;
    bool inString = false;

    // The appended space lets the else branch flush a number that ends the input.
    for (auto c : json + " ")
    {
        // Quotes toggle string state, so digits inside keys and text values are never collected.
        if (c == '"')
            inString = !inString;

        const auto startsNumber = juce::CharacterFunctions::isDigit (c) || c == '-';
        // '.', 'e', 'E' and '+' only extend a token already started, so "-1.5e+3" stays one token
        // while a lone "e" never starts one.
        const auto continuesNumber = startsNumber || c == '.' || c == 'e' || c == 'E' || c == '+';

        // For "[240.0, 100.0]" this yields "240.0" and "100.0": the comma and the closing bracket
        // each end the token before them.
        if (!inString && (startsNumber || (current.isNotEmpty() && continuesNumber)))
            current += juce::String::charToString (c);
        else if (current.isNotEmpty())
        {
            numbers.add (current);
            current.clear();
        }
    }

    return numbers;
}

// Picture size of a resource found the way the editor's image loader finds it.
orvtest::PngHeader pictureFor (const juce::String& fileName)
{
    // Maps '.', '-' and space each to '_', so "attack_strip.png" is looked up as
    // "attack_strip_png".
    const auto resourceName = fileName.replaceCharacters (".- ", "___");
    int size = 0;
    const auto* data = PanelData::getNamedResource (resourceName.toRawUTF8(), size);
    orvtest::PngHeader header;
    // A failure names the file; the header is returned either way, so the size checks that follow
    // still run and report.
    EXPECT_TRUE (orvtest::readPngHeader (data, size, header)) << fileName;
    return header;
}
} // namespace

TEST (Manifest, TextIsLfOnlyWithOneSpaceIndentationAndNoFinalLineEnd)
{
    const juce::String text = manifestText();
    ASSERT_TRUE (text.isNotEmpty());
    // Only LF line ends and no tabs, so fromLines below splits cleanly and indentation is counted
    // in spaces alone.
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_FALSE (text.containsChar ('\t'));
    // A closing brace as the very last character means no line end follows it.
    EXPECT_EQ (text.getLastCharacter(), '}');

    // Indentation is the nesting depth, one space per level; each element and each key sits on a
    // line of its own, so a line holds at most one comma (its last character) and opens a
    // bracket only at its end.
    int depth = 0;
    const auto lines = juce::StringArray::fromLines (text);

    for (int n = 0; n < lines.size(); ++n)
    {
        const auto& line = lines[n];
        SCOPED_TRACE ("line " + juce::String (n + 1) + ": " + line);
        const auto body = line.trimStart();
        const auto closes = body.startsWithChar (']') || body.startsWithChar ('}');

        // Indent must equal the depth before the line, one less when the line starts with a
        // closer, since a closer sits at its parent's level: at depth 2 an element needs two
        // spaces and a closing "]," needs one.
        EXPECT_EQ (line.length() - body.length(), depth - (closes ? 1 : 0));
        // No trailing whitespace on any line.
        EXPECT_EQ (line, line.trimEnd());

        bool inString = false;
        int commas = 0;

        for (int i = 0; i < line.length(); ++i)
        {
            const auto c = line[i];

            // Commas and brackets inside quoted strings are ignored by the checks below.
            if (c == '"')
                inString = !inString;

            if (inString)
                continue;

            if (c == ',')
                ++commas;

            if (c == '[' || c == '{')
            {
                ++depth;
                // An opening bracket must be the last character, so each child begins on the next
                // line.
                EXPECT_EQ (i, line.length() - 1);
            }
            else if (c == ']' || c == '}')
                --depth;
        }

        EXPECT_LE (commas, 1);
        // A comma, when present, must end the line.
        EXPECT_TRUE (commas == 0 || line.endsWithChar (','));
    }

    // Every bracket opened in the text was closed.
    EXPECT_EQ (depth, 0);
}

TEST (Manifest, MillimetreAndQuadNumbersAreWrittenWithAFraction)
{
    const auto text = manifestText();

    // These sections are cut from the raw text so numbers are checked as written, for example
    // "9.0" rather than "9".
    for (auto key : {"quads", "vell_logo_mm", "panel_mm"})
    {
        SCOPED_TRACE (key);
        const auto numbers = numbersIn (sectionOf (text, key));
        // An empty list means the section was not found, which would let the loop below pass with
        // nothing checked.
        EXPECT_FALSE (numbers.isEmpty());

        for (auto& number : numbers)
            EXPECT_TRUE (number.containsChar ('.')) << number;
    }

    // So they parse as doubles, while every other number parses as an integer.
    const auto root = parseManifest();
    ASSERT_NE (root["gui"]["quads"].getDynamicObject(), nullptr);
    ASSERT_TRUE (root["controls"].isArray());

    // Each pad holds an array of points and each point an array of numbers; all must have parsed
    // as doubles.
    for (auto& pad : root["gui"]["quads"].getDynamicObject()->getProperties())
        for (auto& point : *pad.value.getArray())
            for (auto& v : *point.getArray())
                EXPECT_TRUE (v.isDouble()) << pad.name.toString();

    // Only these keys may hold non-integer values in a control; every other value must parse as an
    // int.
    const juce::StringArray textKeys{"id", "type", "strip"};

    for (auto& control : *root["controls"].getArray())
        for (auto& property : control.getDynamicObject()->getProperties())
            EXPECT_TRUE (textKeys.contains (property.name.toString()) || property.value.isInt())
                << property.name.toString();
}

TEST (Manifest, TopLevelValuesInDocumentOrder)
{
    const auto root = parseManifest();
    EXPECT_EQ (keysOf (root), juce::StringArray ({"name", "width_px", "height_px", "background", "controls", "gui",
                                                  "vell_logo_mm", "panel_mm"}));
    EXPECT_EQ (root["name"].toString(), "orvanth_v3");
    EXPECT_EQ ((int) root["width_px"], 2400);
    EXPECT_EQ ((int) root["height_px"], 1000);
    EXPECT_EQ (root["background"].toString(), "orvanth_v3_bg.png");
    EXPECT_EQ (keysOf (root["gui"]), juce::StringArray ({"quads", "deltas"}));

    // Exact comparison holds because each literal converts to the same double as the manifest's
    // text for it.
    const double logo[] = {193.5, 6.5, 37.2, 9.0};
    ASSERT_EQ (root["vell_logo_mm"].size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (static_cast<double> (root["vell_logo_mm"][i]), logo[i]);

    ASSERT_EQ (root["panel_mm"].size(), 2);
    EXPECT_EQ (static_cast<double> (root["panel_mm"][0]), 240.0);
    EXPECT_EQ (static_cast<double> (root["panel_mm"][1]), 100.0);
}

TEST (Manifest, ControlsTable)
{
    struct Row
    {
        const char* id;
        const char* strip;
        int frames, frameWidth, frameHeight, destX, destY, hitX, hitY, hitW, hitH;
    };

    // Rows are in manifest order; control i is compared with row i below.
    const Row rows[] = {
        {"attack", "attack_strip.png", 48, 210, 210, 255, 275, 275, 295, 170, 170},
        {"form", "form_strip.png", 48, 239, 240, 620, 260, 640, 280, 200, 200},
        {"effect", "effect_strip.png", 48, 240, 240, 1540, 260, 1560, 280, 200, 200},
        {"release", "release_strip.png", 48, 210, 210, 1935, 275, 1955, 295, 170, 170},
        {"space", "space_strip.png", 48, 140, 140, 1590, 630, 1610, 650, 100, 100},
        {"roomsize", "roomsize_strip.png", 48, 140, 140, 1780, 630, 1800, 650, 100, 100},
        {"roomdecay", "roomdecay_strip.png", 48, 140, 140, 1970, 630, 1990, 650, 100, 100},
        {"orvanth", "orvanth_strip.png", 64, 580, 580, 910, 200, 930, 220, 540, 540},
    };

    const auto controls = parseManifest()["controls"];
    ASSERT_TRUE (controls.isArray());
    ASSERT_EQ (controls.size(), (int) std::size (rows));

    for (int i = 0; i < controls.size(); ++i)
    {
        const auto& c = controls[i];
        const auto& r = rows[i];
        SCOPED_TRACE (r.id);

        // Every control has the same fourteen keys in this order.
        EXPECT_EQ (keysOf (c),
                   juce::StringArray ({"id", "type", "strip", "frames", "frame_width", "frame_height", "dest_x",
                                       "dest_y", "hit_x", "hit_y", "hit_w", "hit_h", "start_angle_deg", "sweep_deg"}));
        EXPECT_EQ (c["id"].toString(), r.id);
        EXPECT_EQ (c["type"].toString(), "knob");
        EXPECT_EQ (c["strip"].toString(), r.strip);
        EXPECT_EQ ((int) c["frames"], r.frames);
        EXPECT_EQ ((int) c["frame_width"], r.frameWidth);
        EXPECT_EQ ((int) c["frame_height"], r.frameHeight);
        EXPECT_EQ ((int) c["dest_x"], r.destX);
        EXPECT_EQ ((int) c["dest_y"], r.destY);
        EXPECT_EQ ((int) c["hit_x"], r.hitX);
        EXPECT_EQ ((int) c["hit_y"], r.hitY);
        EXPECT_EQ ((int) c["hit_w"], r.hitW);
        EXPECT_EQ ((int) c["hit_h"], r.hitH);
        // All knobs share the same start angle and sweep.
        EXPECT_EQ ((int) c["start_angle_deg"], -135);
        EXPECT_EQ ((int) c["sweep_deg"], 270);

        // The hit area is a square 20 px inside the frame's left and top edges.
        EXPECT_EQ (r.hitX - r.destX, 20);
        // For attack, 275 - 255 = 20 and 295 - 275 = 20, with a 170 x 170 hit box.
        EXPECT_EQ (r.hitY - r.destY, 20);
        EXPECT_EQ (r.hitW, r.hitH);
    }
}

TEST (Manifest, QuadsTable)
{
    struct Row
    {
        const char* pad;
        double x0, x1, y0, y1;
    };

    // Values are compared exactly with the parsed doubles, hence the long literal for
    // pad_room_void.
    const Row rows[] = {
        {"pad_stop16", 215.0, 345.0, 764.0, 816.0},
        {"pad_stop4", 365.0, 495.0, 764.0, 816.0},
        {"pad_setup", 570.0, 750.0, 764.0, 816.0},
        {"pad_synmode_strings", 952.5, 1107.5, 900.0, 950.0},
        {"pad_synmode_halo", 1122.5, 1277.5, 900.0, 950.0},
        {"pad_synmode_couple", 1292.5, 1447.5, 900.0, 950.0},
        {"pad_room_alcove", 1571.0, 1699.0, 890.0, 940.0},
        {"pad_room_cloud", 1707.0, 1835.0, 890.0, 940.0},
        {"pad_room_void", 1842.9999999999998, 1971.0, 890.0, 940.0},
        {"pad_room_abyss", 1979.0, 2107.0, 890.0, 940.0},
        {"pad_preset", 870.0, 1530.0, 74.0, 146.0},
    };

    const auto quads = parseManifest()["gui"]["quads"];
    const auto names = keysOf (quads);
    ASSERT_EQ (names.size(), (int) std::size (rows));

    for (int i = 0; i < names.size(); ++i)
    {
        const auto& r = rows[i];
        SCOPED_TRACE (r.pad);
        // Pad names must appear in the quads object in this order.
        EXPECT_EQ (names[i], r.pad);

        // Top left, top right, bottom right, bottom left.
        const double expected[4][2] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}};
        const auto points = quads[juce::Identifier (r.pad)];
        ASSERT_EQ (points.size(), 4);

        for (int p = 0; p < 4; ++p)
        {
            ASSERT_EQ (points[p].size(), 2);
            EXPECT_EQ (static_cast<double> (points[p][0]), expected[p][0]);
            EXPECT_EQ (static_cast<double> (points[p][1]), expected[p][1]);
        }
    }
}

TEST (Manifest, DeltasTable)
{
    const auto deltas = parseManifest()["gui"]["deltas"];
    // Eight deltas, one per string index 0 to 7, all sharing one rectangle.
    ASSERT_EQ (deltas.size(), 8);

    for (int n = 0; n < 8; ++n)
    {
        const auto& d = deltas[n];
        SCOPED_TRACE (n);
        EXPECT_EQ (keysOf (d), juce::StringArray ({"id", "x", "y", "w", "h", "resonator", "string"}));
        EXPECT_EQ (d["id"].toString(), "orvanth_s" + juce::String (n));
        EXPECT_EQ ((int) d["x"], 850);
        EXPECT_EQ ((int) d["y"], 140);
        EXPECT_EQ ((int) d["w"], 700);
        EXPECT_EQ ((int) d["h"], 700);
        EXPECT_EQ (d["resonator"].toString(), "orvanth");
        // isInt is checked first so that only an integer, not some other value converting to n,
        // passes.
        EXPECT_TRUE (d["string"].isInt());
        EXPECT_EQ ((int) d["string"], n);
    }
}

// Names and sizes that the manifest and the pictures must agree on.
TEST (Manifest, StripsBackgroundAndGlowLayersMatchTheirPictures)
{
    const auto root = parseManifest();

    for (auto& control : *root["controls"].getArray())
    {
        SCOPED_TRACE (control["id"].toString());
        // Frames are stacked vertically: width is one frame and height is frames times frame
        // height, for attack 48 x 210 = 10080.
        const auto strip = pictureFor (control["strip"].toString());
        EXPECT_EQ ((int) strip.width, (int) control["frame_width"]);
        EXPECT_EQ ((int) strip.height, (int) control["frames"] * (int) control["frame_height"]);
    }

    const auto background = pictureFor (root["background"].toString());
    EXPECT_EQ ((int) background.width, (int) root["width_px"]);
    EXPECT_EQ ((int) background.height, (int) root["height_px"]);

    for (auto& delta : *root["gui"]["deltas"].getArray())
    {
        SCOPED_TRACE (delta["id"].toString());
        // The layer file name is built from the delta id, so "orvanth_s0" gives
        // "delta_orvanth_s0.png".
        const auto layer = pictureFor ("delta_" + delta["id"].toString() + ".png");
        EXPECT_EQ (layer.colourType, orvtest::kPngRgb);
        EXPECT_GT (layer.width, 0u);
        EXPECT_EQ (layer.width, layer.height);
    }

    // The glow layer rectangle is the big knob's frame grown by 60 px on every side.
    const auto bigKnob = root["controls"][7];
    const auto layer = root["gui"]["deltas"][0];
    EXPECT_EQ ((int) layer["x"], (int) bigKnob["dest_x"] - 60);
    EXPECT_EQ ((int) layer["y"], (int) bigKnob["dest_y"] - 60);
    EXPECT_EQ ((int) layer["w"], (int) bigKnob["frame_width"] + 120);
    EXPECT_EQ ((int) layer["h"], (int) bigKnob["frame_height"] + 120);
}

// Each chip picture is drawn into its pad's box, edges floored and ceiled and grown by 12 px;
// the pictures have that box's size, but for the VOID chip, which is one pixel wider.
TEST (Manifest, ChipPicturesHaveTheirPaddedPadSize)
{
    const auto quads = parseManifest()["gui"]["quads"];

    for (auto chip : {"stop16", "stop4", "setup", "synmode_strings", "synmode_halo", "synmode_couple", "room_alcove",
                      "room_cloud", "room_void", "room_abyss"})
    {
        SCOPED_TRACE (chip);
        const auto points = quads[juce::Identifier ("pad_" + juce::String (chip))];
        ASSERT_EQ (points.size(), 4);
        // For pad_stop16, left = 215 - 12 = 203, top = 764 - 12 = 752, right = 345 + 12 = 357 and
        // bottom = 816 + 12 = 828, so 154 x 76.
        const auto left = std::floor ((float) points[0][0]) - 12.0f;
        const auto top = std::floor ((float) points[0][1]) - 12.0f;
        const auto right = std::ceil ((float) points[2][0]) + 12.0f;
        const auto bottom = std::ceil ((float) points[2][1]) + 12.0f;
        // For room_void the float cast turns 1842.9999999999998 into 1843, so left = 1831, right =
        // 1983 and the box is 152 wide; the pictures are expected at 153.
        const auto extra = juce::String (chip) == "room_void" ? 1 : 0;

        // Both the off and on pictures of a chip must have the same padded size.
        for (auto state : {"_off.png", "_on.png"})
        {
            const auto picture = pictureFor ("chip_" + juce::String (chip) + state);
            EXPECT_EQ ((int) picture.width, (int) (right - left) + extra) << state;
            EXPECT_EQ ((int) picture.height, (int) (bottom - top)) << state;
        }
    }
}
