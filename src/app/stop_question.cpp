/*
 * Asks, in a modal question box, whether to stop a run, and names the files being converted. The
 * button clicked is mapped to a TStopChoice.
 */
#include "app/stop_question.h"

#include <QMessageBox>
#include <QPushButton>

namespace tavo {

TStopChoice AskStopRun(QWidget* parent, const QStringList& converting) {
  QMessageBox box(parent);
  box.setObjectName("dlgStopRun");
  box.setIcon(QMessageBox::Question);
  box.setWindowTitle("Stop Converting");
  QString text = "Stop converting?";
  // One file goes on the same line, several go one per line, and an empty list adds nothing.
  if (converting.size() == 1)
    text += "\n\nNow converting: " + converting.first();
  else if (!converting.isEmpty())
    text += "\n\nNow converting:\n" + converting.join('\n');
  box.setText(text);
  box.setInformativeText(
      "Keep the part converted so far (it is named \".part\" so that it is not taken for a whole file), or delete "
      "it? Files not started yet keep what they had.");
  QPushButton* keep = box.addButton("Yes, keep", QMessageBox::AcceptRole);
  QPushButton* remove = box.addButton("Yes, delete", QMessageBox::DestructiveRole);
  QPushButton* goOn = box.addButton("No", QMessageBox::RejectRole);
  keep->setObjectName("btnStopKeep");
  remove->setObjectName("btnStopDelete");
  goOn->setObjectName("btnStopNo");
  // No is both the default and the escape button, so Enter or Escape leaves the run going.
  box.setDefaultButton(goOn);
  box.setEscapeButton(goOn);
  box.exec();
  if (box.clickedButton() == keep) return TStopChoice::Keep;
  if (box.clickedButton() == remove) return TStopChoice::Delete;
  // Any outcome other than the two stop buttons counts as going on.
  return TStopChoice::GoOn;
}

}  // namespace tavo
