#pragma once
// The sentences that name the system the program runs on, one table for
// each system. Windows members read the system's own names (the Start
// menu, their Windows account); on Linux the same sentence names what
// stands there instead, or the real cause where Windows would have named
// one of its own facilities. Code that shows such a sentence takes it from
// `kSystemWords`, never from a sentence of its own behind a system switch.
//
// A placeholder "{}" is filled with fmt; where one system's sentence has
// none, the argument is left out of the text.

namespace core {

struct SystemWords {
    // The system's name where one of its own error sentences starts with it
    // ("Windows graphics error 3."); empty where none does.
    const char* system_name;

    // The application-data folder and what lives in it.
    const char* app_data_unavailable;      // the folder itself, the app lock, settings
    const char* clips_folder_unavailable;  // the clip library's folder
    const char* work_folders_unavailable;  // the private previews' and the replay buffer's folders
    const char* app_lock_refused;          // followed by the reason
    const char* recovery_unprotected;      // {}: the cause

    // The shell and its pages.
    const char* could_not_open_item;
    const char* preview_opened;
    const char* workspace_not_opened;
    const char* shortcuts_scope;
    const char* shortcut_unrecognised;
    const char* hotkey_registrar;  // who refused a shortcut's registration

    // The drawn signature's picture.
    const char* signature_not_drawn;     // {}: the graphics library's cause
    const char* signature_not_prepared;  // {}: the cause
    const char* signature_incomplete;    // the encoded picture read back short

    // Setup and removal.
    const char* remove_question;
    const char* removal_not_from_helper;
    const char* installed_not_opened;  // {}: the system's error text
    const char* setup_install_note;
    const char* setup_update_note;
    const char* setup_complete_note;
    const char* setup_installed_title;
    const char* setup_ready_note;
    const char* setup_shortcuts_step;
};

inline constexpr SystemWords kWindowsWords{
    .system_name = "Windows",
    .app_data_unavailable = "The Windows application data folder is unavailable.",
    .clips_folder_unavailable = "Windows Local AppData is unavailable.",
    .work_folders_unavailable = "The Windows app data folder is unavailable.",
    .app_lock_refused = "Ostrel Companion is already open or Windows could not take the app lock. ",
    // DPAPI gives no cause worth a member's reading.
    .recovery_unprotected = "Windows could not unlock or protect the saved report for this user.",
    .could_not_open_item = "Windows could not open that item in its default app.",
    .preview_opened = "Preview opened in your Windows media player.",
    .workspace_not_opened = "Windows could not open the in-game workspace.",
    .shortcuts_scope = "Shortcuts apply across Windows. Disable keeps the assigned key.",
    .shortcut_unrecognised = "Windows could not recognize that shortcut.",
    .hotkey_registrar = "Windows",
    .signature_not_drawn = "Windows could not draw or encode the signature ({}).",
    .signature_not_prepared = "Windows could not prepare the signature image.",
    .signature_incomplete = "Windows returned an incomplete signature image.",
    .remove_question =
        "Remove Ostrel Companion and its shortcuts from your Windows account?\n\nYour clips and settings will be kept.",
    .removal_not_from_helper = "Start removal from Windows Installed apps or run with --uninstall.",
    .installed_not_opened = "Windows could not open the installed companion. {}",
    .setup_install_note = "Install for this Windows account.",
    .setup_update_note = "Set up this version and refresh the Windows shortcuts.",
    .setup_complete_note = "Open Ostrel Companion from the Start menu.",
    .setup_installed_title = "Installed for this Windows account",
    .setup_ready_note = "Adds a Start menu shortcut and an Installed apps entry.",
    .setup_shortcuts_step = "Add Windows shortcuts",
};

inline constexpr SystemWords kLinuxWords{
    .system_name = "",
    .app_data_unavailable =
        "The application data folder is unavailable (XDG_DATA_HOME and HOME are unset or not absolute).",
    .clips_folder_unavailable =
        "The application data folder is unavailable (XDG_DATA_HOME and HOME are unset or not absolute).",
    .work_folders_unavailable =
        "The application data folder is unavailable (XDG_DATA_HOME and HOME are unset or not absolute).",
    .app_lock_refused = "Ostrel Companion is already open or the system could not take the app lock. ",
    .recovery_unprotected = "Could not unlock or protect the saved report for this user ({}).",
    .could_not_open_item = "The desktop could not open that item in its default app.",
    .preview_opened = "Preview opened in your default media player.",
    .workspace_not_opened = "The window system could not open the in-game workspace.",
    .shortcuts_scope = "Shortcuts apply across the desktop. Disable keeps the assigned key.",
    .shortcut_unrecognised = "Ostrel Companion could not recognize that shortcut.",
    .hotkey_registrar = "The X server",
    .signature_not_drawn = "Could not draw or encode the signature ({}).",
    .signature_not_prepared = "Could not prepare the signature image ({}).",
    // cairo writes the picture straight into memory: nothing reads it back.
    .signature_incomplete = "",
    .remove_question =
        "Remove Ostrel Companion and its shortcuts from your user account?\n\nYour clips and settings will be kept.",
    .removal_not_from_helper = "Start removal from the Installed apps entry or run with --uninstall.",
    .installed_not_opened = "The system could not open the installed companion. {}",
    .setup_install_note = "Install for this user account.",
    .setup_update_note = "Set up this version and refresh the menu shortcuts.",
    .setup_complete_note = "Open Ostrel Companion from the applications menu.",
    .setup_installed_title = "Installed for this user account",
    .setup_ready_note = "Adds a menu shortcut and an Installed apps entry.",
    .setup_shortcuts_step = "Add menu shortcuts",
};

#ifdef _WIN32
inline constexpr const SystemWords& kSystemWords = kWindowsWords;
#else
inline constexpr const SystemWords& kSystemWords = kLinuxWords;
#endif

}  // namespace core
