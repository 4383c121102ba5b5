/*
 * Opens each tool window modally over one row and reports whether it stored values. Only the trim
 * window is reused, found by its object name among parent's direct children; crop and watermark
 * windows live on the stack for one call.
 */
#include "tools/tool_windows.h"

#include <QWidget>
#include <memory>

#include "tools/frm_crop.h"
#include "tools/frm_trim.h"
#include "tools/frm_water_mark.h"
#include "widgets/tool_texts.h"

namespace tavo {

namespace {

bool RunTrim(TfrmTrim& window, TlvFilesRecord& row, std::string* trimmedLengthText) {
  window.SetRow(&row);
  window.exec();
  // Cleared after exec so that a reused window holds no pointer to row between openings.
  window.SetRow(nullptr);
  if (window.Stored() && window.TrimmedLength() && trimmedLengthText)
    *trimmedLengthText = TrimmedLengthText(*window.TrimmedLength());
  return window.Stored();
}

}  // namespace

bool ExecuteTrim(TGlobalObject& global, TlvFilesRecord& row, QWidget* parent, std::string* trimmedLengthText) {
  if (!parent) {
    // Without a parent the window lives only for this call, so nothing is kept.
    TfrmTrim window(global);
    return RunTrim(window, row, trimmedLengthText);
  }
  auto* window = parent->findChild<TfrmTrim*>("frmTrim", Qt::FindDirectChildrenOnly);
  if (!window) window = new TfrmTrim(global, parent);  // kept by its parent
  return RunTrim(*window, row, trimmedLengthText);
}

bool ExecuteCrop(TGlobalObject& global, TlvFilesRecord& row, QWidget* parent) {
  TfrmCrop window(global, row, parent);
  window.exec();
  return window.Stored();
}

bool ExecuteWaterMark(TGlobalObject& global, TlvFilesRecord& row, QWidget* parent) {
  TfrmWaterMark window(global, row, parent);
  window.exec();
  return window.Stored();
}

}  // namespace tavo
