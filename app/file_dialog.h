// The window's open and save dialogs, kept as settings between runs the way the user last left
// them, and a seam through which tests answer them without showing anything.
#pragma once

#include <QFileDialog>
#include <QString>
#include <functional>
#include <optional>

// Shows a prepared dialog and returns the chosen file's full path, or nothing on cancel.
using DialogRunner = std::function<std::optional<QString>(QFileDialog& dialog)>;

// Replaces the way dialogs are shown; an empty runner restores the modal dialog.
void SetDialogRunner(DialogRunner runner);

// An open or save dialog: its filter, the folder it starts in and the file it proposes.
class FileDialog {
 public:
  enum class Mode { Open, Save };

  // Makes a dialog of `mode` with no filter, folder or file name yet.
  explicit FileDialog(Mode mode);

  // Shows the dialog over `parent`; on OK, FileName becomes the chosen file's full path and the
  // result is true, on cancel nothing changes. The open dialog accepts names of files that do
  // not exist; the save dialog overwrites without asking; neither adds an extension.
  bool Execute(QWidget* parent);

  Mode DialogMode;
  // Qt name filter such as "Soubory INI (*.ini)".
  QString Filter;
  // Folder shown when FileName names none.
  QString InitialDir;
  // File proposed when the dialog opens and chosen when it closed with OK.
  QString FileName;
};
