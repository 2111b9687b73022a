// "Vytvořit úlohu…": the form in which a teacher writes a lesson over the run as it stands (the
// task, the controls to hide or lock, the goal) and gets its link and the link's QR code.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <map>
#include <string>

#include "run/recipe.h"

// The QR code of `text` (byte mode, lowest error correction), `scale` pixels a module with a quiet
// zone of four modules; a null image when the text is too long for one.
QImage QrCodeImage(const std::string& text, int scale);

class LessonForm : public QDialog {
 public:
  LessonForm(const RecordedRun& run, QWidget* parent);

  // The lesson as the form is filled in now.
  LessonDraft Draft() const;
  // Makes the link of the lesson and its QR code, or says why not.
  void MakeLink();

  QPlainTextEdit* EditUloha;
  std::map<std::string, QComboBox*, std::less<>> Controls;
  QLineEdit* EditCil;
  QCheckBox* CheckBoxZacatek;
  QPushButton* ButtonVytvorit;
  QLineEdit* EditOdkaz;
  QPushButton* ButtonKopirovat;
  QLabel* LabelKod;

 private:
  const RecordedRun& run_;
};
