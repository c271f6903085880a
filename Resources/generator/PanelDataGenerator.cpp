// Turns the panel's resource files into the PanelData module: one byte array, named pointer and
// size constant per file, the tables of resource and file names, and a hash lookup by name.
//
// Usage: panel_data_generator <output directory> <file>...
// The files are given in table order; resource i is the i-th file. Writes PanelData.h and
// PanelData.cpp, each only when its text changed, so an unchanged module is not recompiled.
//
// Plain C++ on purpose: it runs as a build step before anything else is compiled.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* const kNamespace = "PanelData";
constexpr int kTrailingZeros = 2; // lets a text resource be read as a zero-terminated string
constexpr int kBytesPerLine = 32;

struct Resource
{
    std::string fileName;     // original file name, without directories
    std::string resourceName; // the file name with every '.' made '_'
    std::vector<unsigned char> bytes;
    std::int32_t hash = 0;
};

// The lookup's hash: each byte read as signed 8-bit, hash = hash * 31 + c modulo 2^32.
std::int32_t hashName (const std::string& name)
{
    std::uint32_t hash = 0;

    for (char c : name)
        hash = 31u * hash + (std::uint32_t) (std::int32_t) (signed char) c;

    return (std::int32_t) hash;
}

std::string baseName (const std::string& path)
{
    const auto slash = path.find_last_of ("/\\");
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

bool isIdentifier (const std::string& name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;

    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;

    return true;
}

bool readFile (const std::string& path, std::vector<unsigned char>& bytes)
{
    std::ifstream in (path, std::ios::binary);

    if (!in)
        return false;

    bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Case labels are written in decimal; the most negative value has no literal of its own.
std::string caseValue (std::int32_t value)
{
    if (value == INT32_MIN)
        return "(-2147483647 - 1)";

    return std::to_string (value);
}

std::string makeHeader (const std::vector<Resource>& resources)
{
    std::ostringstream out;
    out << "// Generated at build time from the panel's resource files. Do not edit.\n\n"
        << "#pragma once\n\n"
        << "namespace " << kNamespace << "\n{\n";

    for (auto& r : resources)
        out << "extern const char* const " << r.resourceName << ";\n"
            << "const int " << r.resourceName << "Size = " << r.bytes.size() << ";\n\n";

    out << "// Number of resources; index of both tables.\n"
        << "const int namedResourceListSize = " << resources.size() << ";\n\n"
        << "// Resource names, in table order.\n"
        << "extern const char* const namedResourceList[];\n\n"
        << "// Original file names, in the order of namedResourceList.\n"
        << "extern const char* const originalFilenames[];\n\n"
        << "// Returns the bytes of a resource by name and writes its size, or nullptr and 0 when no\n"
        << "// resource has that name's hash. Any thread.\n"
        << "const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);\n\n"
        << "// Returns the original file name of a resource, or nullptr for an unknown or null name.\n"
        << "const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);\n"
        << "} // namespace " << kNamespace << "\n";

    return out.str();
}

void writeBytes (std::string& out, const std::vector<unsigned char>& bytes)
{
    char number[8];
    std::size_t column = 0;
    const auto total = bytes.size() + kTrailingZeros;
    out.reserve (out.size() + total * 4 + 64);

    for (std::size_t i = 0; i < total; ++i)
    {
        const int value = i < bytes.size() ? bytes[i] : 0;
        const int length = std::snprintf (number, sizeof (number), "%d", value);
        out.append (number, (std::size_t) length);

        if (i + 1 < total)
            out += ++column % kBytesPerLine == 0 ? ",\n" : ",";
    }
}

std::string makeSource (const std::vector<Resource>& resources)
{
    std::string out;
    out += "// Generated at build time from the panel's resource files. Do not edit.\n\n";
    out += "#include \"" + std::string (kNamespace) + ".h\"\n\n";
    out += "#include <cstdint>\n#include <cstring>\n\n";
    out += "namespace " + std::string (kNamespace) + "\n{\n";

    for (std::size_t i = 0; i < resources.size(); ++i)
    {
        out += "\n// " + resources[i].fileName + "\n";
        out += "static const unsigned char temp_binary_data_" + std::to_string (i) + "[] = {\n";
        writeBytes (out, resources[i].bytes);
        out += "\n};\n\n";
        out += "const char* const " + resources[i].resourceName + " = (const char*) temp_binary_data_" +
               std::to_string (i) + ";\n";
    }

    out += "\nconst char* const namedResourceList[] = {\n";
    for (auto& r : resources)
        out += "    \"" + r.resourceName + "\",\n";
    out += "};\n\nconst char* const originalFilenames[] = {\n";
    for (auto& r : resources)
        out += "    \"" + r.fileName + "\",\n";
    out += "};\n\n";

    out += "const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes)\n"
           "{\n"
           "    dataSizeInBytes = 0;\n\n"
           "    if (resourceNameUTF8 == nullptr || *resourceNameUTF8 == 0)\n"
           "        return nullptr;\n\n"
           "    // Bytes count as signed whatever the platform's char, so every build agrees on the hash.\n"
           "    std::uint32_t hash = 0;\n\n"
           "    for (auto* c = resourceNameUTF8; *c != 0; ++c)\n"
           "        hash = 31u * hash + (std::uint32_t) (std::int32_t) (signed char) *c;\n\n"
           "    switch ((std::int32_t) hash)\n"
           "    {\n";
    for (auto& r : resources)
        out += "        case " + caseValue (r.hash) + ": dataSizeInBytes = " + r.resourceName + "Size; return " +
               r.resourceName + ";\n";
    out += "        default: break;\n"
           "    }\n\n"
           "    return nullptr;\n"
           "}\n\n";

    out += "const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)\n"
           "{\n"
           "    if (resourceNameUTF8 == nullptr)\n"
           "        return nullptr;\n\n"
           "    for (int i = 0; i < namedResourceListSize; ++i)\n"
           "        if (std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)\n"
           "            return originalFilenames[i];\n\n"
           "    return nullptr;\n"
           "}\n"
           "} // namespace " +
           std::string (kNamespace) + "\n";

    return out;
}

bool writeIfChanged (const std::string& path, const std::string& text)
{
    {
        std::ifstream in (path, std::ios::binary);

        if (in && std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()) == text)
            return true;
    }

    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool> (out);
}

int fail (const std::string& message)
{
    std::fprintf (stderr, "panel_data_generator: %s\n", message.c_str());
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 3)
        return fail ("usage: panel_data_generator <output directory> <file>...");

    const std::string outputDir = argv[1];
    std::vector<Resource> resources;
    std::set<std::string> names;
    std::set<std::int32_t> hashes;

    for (int i = 2; i < argc; ++i)
    {
        Resource r;
        r.fileName = baseName (argv[i]);
        r.resourceName = r.fileName;

        for (auto& c : r.resourceName)
            if (c == '.')
                c = '_';

        r.hash = hashName (r.resourceName);

        if (!isIdentifier (r.resourceName))
            return fail ("'" + r.fileName + "' does not give a valid resource name");

        if (!names.insert (r.resourceName).second)
            return fail ("two files give the resource name " + r.resourceName);

        // The lookup selects by hash alone, so two names with one hash could never both be found.
        if (!hashes.insert (r.hash).second)
            return fail ("the hash of " + r.resourceName + " equals that of an earlier resource");

        if (!readFile (argv[i], r.bytes))
            return fail (std::string ("cannot read ") + argv[i]);

        resources.push_back (std::move (r));
    }

    const auto prefix = outputDir + "/" + kNamespace;

    if (!writeIfChanged (prefix + ".h", makeHeader (resources)))
        return fail ("cannot write " + prefix + ".h");

    if (!writeIfChanged (prefix + ".cpp", makeSource (resources)))
        return fail ("cannot write " + prefix + ".cpp");

    return 0;
}
