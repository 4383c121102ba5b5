#pragma once
// "Convert on Cluster": how the checked rows run as one Slurm job array.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace tavo {

struct TClusterChoices {
  int AtOnce = 0;  // files converted at the same time; 0: as many as Slurm fits
  QString Partition;  // empty: the cluster's default
  QString TimeLimit;  // each file's limit in sbatch's form; empty: the partition's
};

class TfrmCluster : public QDialog {
  Q_OBJECT
 public:
  // outDir: where the outputs and the job folder go; count: the checked rows.
  TfrmCluster(const QString& outDir, int count, QWidget* parent = nullptr);
  TClusterChoices Choices() const;

 private:
  QLabel lblSummary_, lblShared_;
  QSpinBox spnAtOnce_;
  QLineEdit edtPartition_, edtTimeLimit_;
};

}  // namespace tavo
