/*
 * Shows the open and save dialogs and keeps the last used folder in the user's settings. Execute
 * copies the object's fields into a fresh QFileDialog, has it answered by the installed runner or,
 * with none, by RunModal, and writes the answer back. StartFolder reads the stored folder, but
 * Execute looks only at InitialDir, so the caller has to pass the one on to the other.
 */
#include "app/file_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <utility>

namespace {

const QString kFolderKey = QStringLiteral("Soubory/Slozka");

// The program's settings, where the network view keeps its own.
class ProgramSettings : public QSettings {
 public:
  ProgramSettings()
      : QSettings(QSettings::UserScope, QStringLiteral("TavoMove"), QStringLiteral("TavoMove")) {}
};

// Empty until SetDialogRunner fills it; Execute tests for that to choose between it and RunModal.
DialogRunner& Runner() {
  static DialogRunner runner;
  return runner;
}

std::optional<QString> RunModal(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.front();
}

bool WritableFolder(const QString& folder) {
  const QFileInfo info(folder);
  return !folder.isEmpty() && info.isDir() && info.isWritable();
}

}  // namespace

void SetDialogRunner(DialogRunner runner) { Runner() = std::move(runner); }

QString StartFolder(const QString& programFolder) {
  const QString last = ProgramSettings().value(kFolderKey).toString();
  // The stored folder need only exist, while the program's and the documents folder must be
  // writable too.
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  if (WritableFolder(programFolder)) return programFolder;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return WritableFolder(documents) ? documents : QDir::homePath();
}

FileDialog::FileDialog(Mode mode) : DialogMode(mode) {}

bool FileDialog::Execute(QWidget* parent) {
  QFileDialog dialog(parent);
  const bool save = DialogMode == Mode::Save;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, save);
  dialog.setNameFilter(Filter);
  dialog.setDirectory(InitialDir);
  // Comes after setDirectory, because a proposed name with a path of its own moves the dialog to
  // that folder.
  if (!FileName.isEmpty()) dialog.selectFile(FileName);

  const std::optional<QString> chosen = Runner() ? Runner()(dialog) : RunModal(dialog);
  if (!chosen || chosen->isEmpty()) return false;
  FileName = *chosen;
  SelectedFilter = dialog.selectedNameFilter();
  ProgramSettings().setValue(kFolderKey, QFileInfo(FileName).absolutePath());
  return true;
}

QString WithSuffix(const QString& fileName, const QStringList& suffixes, const QString& filter) {
  // Only the part after the last dot counts: "graf.v2" with the suffixes "png" and "svg" and the
  // filter "(*.svg)" becomes "graf.v2.svg".
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffixes.contains(suffix)) return fileName;
  const QRegularExpressionMatch first =
      QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
  return first.hasMatch() ? fileName + QLatin1Char('.') + first.captured(1) : fileName;
}
