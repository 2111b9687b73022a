#include "app/file_dialog.h"

#include <utility>

namespace {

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

}  // namespace

void SetDialogRunner(DialogRunner runner) { Runner() = std::move(runner); }

FileDialog::FileDialog(Mode mode) : DialogMode(mode) {}

bool FileDialog::Execute(QWidget* parent) {
  QFileDialog dialog(parent);
  const bool save = DialogMode == Mode::Save;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, save);
  dialog.setNameFilter(Filter);
  dialog.setDirectory(InitialDir);
  if (!FileName.isEmpty()) dialog.selectFile(FileName);

  const std::optional<QString> chosen = Runner() ? Runner()(dialog) : RunModal(dialog);
  if (!chosen || chosen->isEmpty()) return false;
  FileName = *chosen;
  return true;
}
