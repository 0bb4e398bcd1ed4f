// The "misc" section: screenshots, updates, previews, colour, stereo, FTP, cores and more.
#include "VConfigurationContext.h"
#include "VConfigurationKey.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using Kind = VConfigurationKey::Kind;
using C = VConfigurationContext;

// Pairs each element of the section with a conversion kind and a member pointer. Reading and
// writing both go through this one list, so a new setting takes a single row and its name cannot
// differ between the two directions. The member pointers name no object; readKeys and writeKeys
// get that as their last argument.
const C::KeyTable& C::miscKeys()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The quoted names are the file format: backup_history_depth fills backupVersionCount,
    // and a changed string would no longer match existing files. ftpPort keeps 16 bits, so 65557
    // reads as 21. On a machine with 16 threads a cores_to_use of 64 reads as 16, and the next
    // save writes 16 unless the setting changes. ftpPassword is written from m_ftpPasswordForFile,
    // so that member has to be current before a save.
    static const KeyTable keys = {
        {"startup_hdr", Kind::TextIfNotEmpty, &C::startupHdr},
        {"screenshot_number", Kind::Int, &C::screenshotNumber},
        {"screenshot_save_camera", Kind::Bool, &C::screenshotSaveCamera},
        {"screenshot_prompt_filename", Kind::Bool, &C::screenshotPromptFilename},
        {"screenshot_format", Kind::Int, &C::screenshotFormat},
        {"screenshot_compression", Kind::Int, &C::screenshotCompression},
        {"pause_after_seconds", Kind::Int, &C::pauseAfterSeconds},
        {"adjust_aspect_ratio_to_backplate", Kind::Bool, &C::adjustAspectRatioToBackplate},
        {"next_update_check", Kind::Int, &C::nextUpdateCheck},
        {"enable_auto_update", Kind::Bool, &C::enableAutoUpdate},
        {"render_dpi", Kind::Int, &C::renderDpi},
        {"render_aspect_lock", Kind::Bool, &C::renderAspectLock},
        {"experimental", Kind::HiddenMode, &C::experimental},
        {"debug", Kind::HiddenMode, &C::debug},
        {"experimental_features", Kind::Bool, &C::experimentalFeatures},
        {"enable_gpu", Kind::Bool, &C::enableGpu},
        {"old_style_material_paste", Kind::Bool, &C::oldStyleMaterialPaste},
        {"max_preview_frames", Kind::Int, &C::maxPreviewFrames},
        {"max_preview_time", Kind::Float, &C::maxPreviewTime},
        {"max_preview_mode", Kind::Int, &C::maxPreviewMode},
        {"color_gamma_correction", Kind::Bool, &C::colorGammaCorrection},
        {"color_library_gamma_correction", Kind::Bool, &C::colorLibraryGammaCorrection},
        {"stereo_mode_enable", Kind::Bool, &C::stereoModeEnable},
        {"stereo_rendering", Kind::Bool, &C::stereoRendering},
        {"stereo_eye_distance", Kind::Float, &C::stereoEyeDistance},
        {"ftpHost", Kind::Text, &C::ftpHost},
        {"ftpPort", Kind::Port, &C::ftpPort},
        {"ftpRemoteRoot", Kind::Text, &C::ftpRemoteRoot},
        {"ftpUsername", Kind::Text, &C::ftpUsername},
        {"ftpPassword", Kind::Password, &C::ftpPassword, &C::m_ftpPasswordForFile,
         &C::m_ftpPasswordRecordedInKeyring},
        {"ftpConfirm", Kind::Bool, &C::ftpConfirm},
        {"ftpGenTag", Kind::Bool, &C::ftpGenTag},
        {"material_hdr_image", Kind::Text, &C::materialHdrImage},
        {"show_light_sources", Kind::Bool, &C::showLightSources},
        {"enable_live_linking", Kind::Bool, &C::enableLiveLinking},
        {"live_link_any_interface", Kind::Bool, &C::liveLinkAnyInterface},
        {"use_gloss_instead_of_roughness", Kind::Bool, &C::useGlossInsteadOfRoughness},
        {"icc_color_profile", Kind::Text, &C::iccColorProfile},
        {"enable_color_management", Kind::Bool, &C::enableColorManagement},
        {"enable_backup_versions", Kind::Bool, &C::enableBackupVersions},
        {"backup_history_depth", Kind::Int, &C::backupVersionCount},
        {"cores_to_use", Kind::Cores, &C::coresToUse},
        {"render_cores_to_use", Kind::Cores, &C::renderCoresToUse},
        {"use_realtime_cores_setting", Kind::Bool, &C::useRealtimeCoresSetting},
        {"link_duplicate_materials", Kind::Bool, &C::linkDuplicateMaterials},
        {"max_prompt_inproject_materials", Kind::Int, &C::maxPromptInprojectMaterials},
        {"max_output_window_memory", Kind::Memory, &C::maxOutputWindowMemory},
    };
    return keys;
}

// The reader has to stand on the misc start element. A bad number is no failure: "abc" in
// max_preview_frames gives 0 and the section still counts as read. False is left for errors of the
// XML reader itself.
bool C::readMiscSection(QXmlStreamReader& reader)
{
    return VConfigurationRules::readKeys(reader, QStringLiteral("misc"), miscKeys(), *this);
}

bool C::writeMiscSection(QXmlStreamWriter& writer)
{
    VConfigurationRules::writeKeys(writer, QStringLiteral("misc"), miscKeys(), *this);
    // Constant, because writeKeys returns nothing; QXmlStreamWriter keeps device errors for its
    // own hasError().
    return true;
}
