# The panel's embedded files, compiled into the plug-in as the PanelData module.
#
# The list is the resource table: a file's position is its resource index, which a sorted glob
# would not give. Every file is a dependency of the generated module, so editing one rebuilds
# it without re-configuring.

set(ORVANTH_RESOURCE_FILES
    attack_strip.png
    chip_legacy_off.png
    chip_legacy_on.png
    chip_room_abyss_off.png
    chip_room_abyss_on.png
    chip_room_alcove_off.png
    chip_room_alcove_on.png
    chip_room_cloud_off.png
    chip_room_cloud_on.png
    chip_room_void_off.png
    chip_room_void_on.png
    chip_setup_off.png
    chip_setup_on.png
    chip_stop16_off.png
    chip_stop16_on.png
    chip_stop4_off.png
    chip_stop4_on.png
    chip_synmode_couple_off.png
    chip_synmode_couple_on.png
    chip_synmode_halo_off.png
    chip_synmode_halo_on.png
    chip_synmode_strings_off.png
    chip_synmode_strings_on.png
    delta_orvanth_s0.png
    delta_orvanth_s1.png
    delta_orvanth_s2.png
    delta_orvanth_s3.png
    delta_orvanth_s4.png
    delta_orvanth_s5.png
    delta_orvanth_s6.png
    delta_orvanth_s7.png
    effect_strip.png
    form_strip.png
    release_strip.png
    roomdecay_strip.png
    roomsize_strip.png
    space_strip.png
    orvanth_strip.png
    orvanth_v3_bg.png
    orvanth_v3_manifest.json)
list(TRANSFORM ORVANTH_RESOURCE_FILES PREPEND "${PROJECT_SOURCE_DIR}/Resources/")

add_executable(orvanth_panel_data_generator "${PROJECT_SOURCE_DIR}/Resources/generator/PanelDataGenerator.cpp")

set(ORVANTH_PANEL_DATA_DIR "${PROJECT_BINARY_DIR}/PanelData")
file(MAKE_DIRECTORY "${ORVANTH_PANEL_DATA_DIR}")

add_custom_command(
    OUTPUT "${ORVANTH_PANEL_DATA_DIR}/PanelData.h" "${ORVANTH_PANEL_DATA_DIR}/PanelData.cpp"
    COMMAND orvanth_panel_data_generator "${ORVANTH_PANEL_DATA_DIR}" ${ORVANTH_RESOURCE_FILES}
    DEPENDS orvanth_panel_data_generator ${ORVANTH_RESOURCE_FILES}
    COMMENT "Generating PanelData from Resources/"
    VERBATIM)

target_sources(Orvanth PRIVATE
    "${ORVANTH_PANEL_DATA_DIR}/PanelData.h"
    "${ORVANTH_PANEL_DATA_DIR}/PanelData.cpp")
target_include_directories(Orvanth PUBLIC "${ORVANTH_PANEL_DATA_DIR}")
