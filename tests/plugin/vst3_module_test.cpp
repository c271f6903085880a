/*
 * Loads the built VST3 shared object with dlopen and checks what its plug-in factory reports to
 * hosts. Module opens the library, calls its ModuleEntry export with the handle if present, and
 * fetches the factory from GetPluginFactory. Its destructor works in reverse: it releases the
 * factory, calls ModuleExit and closes the library. The test asks the factory for its
 * IPluginFactory2 view and checks the vendor and class count. It then walks both classes, telling
 * the audio component from the controller by class id.
 */
#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <cstring>
#include <dlfcn.h>
#include <string>

namespace
{
using GetFactoryProc = Steinberg::IPluginFactory* (*) ();

// Passed to queryInterface to obtain the factory's IPluginFactory2 view.
const Steinberg::TUID kFactory2Iid = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
// The manufacturer and plug-in codes, "Hbrk" and "Orvn", as the words JUCE puts in the ids.
constexpr Steinberg::uint32 kManufacturerWord = 0x4862726B;
constexpr Steinberg::uint32 kPluginWord = 0x4F72766E;
// Both ids share their first word and last two words and differ only in the second, which is what
// the loop uses to tell component from controller.
const Steinberg::TUID kComponentCid = INLINE_UID (0xABCDEF01, 0x9182FAEB, kManufacturerWord, kPluginWord);
const Steinberg::TUID kControllerCid = INLINE_UID (0xABCDEF01, 0x1234ABCD, kManufacturerWord, kPluginWord);

// This path is only right for x86_64 Linux builds of the bundle.
std::string modulePath() { return std::string (ORVANTH_VST3_PATH) + "/Contents/x86_64-linux/Orvanth.so"; }

struct Module
{
    void* handle = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;

    Module()
    {
        // RTLD_NOW resolves every symbol at load, so an unresolved one shows up here as a null
        // handle.
        handle = dlopen (modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        // Each export is optional; a missing GetPluginFactory leaves factory null, which the test
        // asserts against.
        if (auto init = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry")))
            init (handle);
        if (auto get = reinterpret_cast<GetFactoryProc> (dlsym (handle, "GetPluginFactory")))
            factory = get();
    }

    ~Module()
    {
        // The factory is released before ModuleExit and dlclose, since its code lives in the
        // library.
        if (factory != nullptr)
            factory->release();
        if (handle != nullptr)
        {
            if (auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                exit();
            dlclose (handle);
        }
    }
};
} // namespace

TEST (Vst3Module, FactoryDescribesTheInstrument)
{
    Module module;
    // dlerror describes why dlopen failed.
    ASSERT_NE (module.handle, nullptr) << dlerror();
    ASSERT_NE (module.factory, nullptr);

    Steinberg::PFactoryInfo info{};
    ASSERT_EQ (module.factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Hollisbrook");

    ASSERT_EQ (module.factory->countClasses(), 2);

    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (module.factory->queryInterface (kFactory2Iid, reinterpret_cast<void**> (&factory2)),
               Steinberg::kResultOk);
    ASSERT_NE (factory2, nullptr);

    bool sawComponent = false, sawController = false;
    for (int i = 0; i < 2; ++i)
    {
        Steinberg::PClassInfo2 c{};
        ASSERT_EQ (factory2->getClassInfo2 (i, &c), Steinberg::kResultOk);
        EXPECT_STREQ (c.name, "Orvanth");
        EXPECT_STREQ (c.subCategories, "Instrument|Synth");
        EXPECT_STREQ (c.version, "2.0.0");
        EXPECT_STREQ (c.vendor, "Hollisbrook");
        EXPECT_EQ (c.classFlags, 2u);

        // memcmp compares the whole TUID. A class matching neither id sets neither flag, so the
        // checks after the loop fail.
        if (std::memcmp (c.cid, kComponentCid, sizeof (Steinberg::TUID)) == 0)
        {
            sawComponent = true;
            EXPECT_STREQ (c.category, "Audio Module Class");
        }
        else if (std::memcmp (c.cid, kControllerCid, sizeof (Steinberg::TUID)) == 0)
        {
            sawController = true;
            EXPECT_STREQ (c.category, "Component Controller Class");
        }
    }
    EXPECT_TRUE (sawComponent);
    EXPECT_TRUE (sawController);
    factory2->release();
}
