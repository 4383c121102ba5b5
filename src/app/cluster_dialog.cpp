/*
 * A dialog for submitting the checked files as a Slurm job array, one task per file. It shows the
 * file count and the output folder, and takes a files-at-once limit, a partition and a time limit
 * per file, which Choices returns for the caller to read once the dialog has been accepted.
 */
#include "app/cluster_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

TfrmCluster::TfrmCluster(const QString& outDir, int count, QWidget* parent) : QDialog(parent) {
  setObjectName("frmCluster");
  setWindowTitle("Convert on Cluster");
  lblSummary_.setObjectName("lblSummary");
  lblSummary_.setText(QString("%1 checked file%2, each converted by one task of a Slurm job array, into\n%3")
                          .arg(count)
                          .arg(count == 1 ? "" : "s")
                          .arg(outDir));
  lblShared_.setObjectName("lblShared");
  lblShared_.setWordWrap(true);
  lblShared_.setText(
      "The output folder, the sources and this program must be visible at the same paths on every node "
      "(shared storage).");
  spnAtOnce_.setObjectName("spnAtOnce");
  // A value of 0 is shown as "As many as Slurm fits", and Choices passes that 0 on unchanged.
  spnAtOnce_.setRange(0, 100000);
  spnAtOnce_.setSpecialValueText("As many as Slurm fits");
  edtPartition_.setObjectName("edtPartition");
  edtPartition_.setPlaceholderText("the cluster's default");
  edtTimeLimit_.setObjectName("edtTimeLimit");
  edtTimeLimit_.setPlaceholderText("the partition's limit (minutes, H:MM:SS, D-HH)");

  auto* form = new QFormLayout;  // owned by the layout below
  form->addRow("Files at once:", &spnAtOnce_);
  form->addRow("Partition:", &edtPartition_);
  form->addRow("Time limit per file:", &edtTimeLimit_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName("btnsCluster");
  // Only the label changes; the button still emits accepted and closes the dialog with accept.
  buttons->button(QDialogButtonBox::Ok)->setText("Submit");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(&lblSummary_);
  layout->addLayout(form);
  layout->addWidget(&lblShared_);
  layout->addWidget(buttons);
}

TClusterChoices TfrmCluster::Choices() const {
  // The text fields are trimmed, so an entry of spaces alone comes back empty, just like a field
  // left at its placeholder.
  return {spnAtOnce_.value(), edtPartition_.text().trimmed(), edtTimeLimit_.text().trimmed()};
}

}  // namespace tavo
