#pragma once
// How the main window opens the editing tools on one row. Each shows its
// window modally over parent and returns true when "Ok" stored values into row.
#include <string>

#include "context/global_object.h"
#include "profiles/file_record.h"

class QWidget;

namespace tavo {

// The trim window is made on first use as a child of parent and kept there,
// so its values survive between openings. trimmedLengthText (optional)
// receives the row's new "Trimmed Length" cell text; it is left untouched
// when the cell stays as it is.
bool ExecuteTrim(TGlobalObject& global, TlvFilesRecord& row, QWidget* parent,
                 std::string* trimmedLengthText = nullptr);
// A new crop window per call.
bool ExecuteCrop(TGlobalObject& global, TlvFilesRecord& row, QWidget* parent);
// A new watermark window per call.
bool ExecuteWaterMark(TGlobalObject& global, TlvFilesRecord& row, QWidget* parent);

}  // namespace tavo
