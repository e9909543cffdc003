#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane::setconvert {

// One row of a report's table: the texts of its cells, in UTF-8.
using ReportRow = std::vector<std::string>;

// The bytes of a workbook (.xlsx) of one sheet that holds `rows`, the first
// the header: every cell a text as it is (no number, date or formula is made
// of it, and a cell formatted as text keeps what is typed into it as text
// too), the header row frozen and filtered. Written by libxlsxwriter into a
// private folder of its own, which goes before this returns. Throws
// std::runtime_error saying why when it cannot be made.
std::string xlsxWorkbook(const std::vector<ReportRow>& rows);

// Why no workbook can be made at all (the library that writes it cannot be
// loaded); nullopt when one can.
std::optional<std::string> workbookProblem();

}  // namespace orvane::setconvert
