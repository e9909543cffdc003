#include "XlsxReport.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "RunFolder.h"
#include "platform/PathText.h"
#include "xlsxwriter_loading.h"

namespace orvane::setconvert {
namespace {

// Wide enough for a path or a reason of usual length; the user widens more.
constexpr double kNarrowestColumn = 10;
constexpr double kWidestColumn = 60;
constexpr const char* kSheetName = "setconvert";

// A cell's text as the workbook's XML holds it: a spreadsheet reads
// "_xHHHH_" as the character U+HHHH (libxlsxwriter writes control characters
// so), so the underscore of such a text of the file's own is written as
// "_x005F_", which reads as the underscore alone.
std::string cellText(const std::string& text) {
    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string cell;
    cell.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && isHex(text[i + 2]) &&
            isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == '_') {
            cell += "_x005F";
        }
        cell += text[i];
    }
    return cell;
}

std::runtime_error workbookError(const char* what, lxw_error error) {
    return std::runtime_error(std::string("the workbook cannot be made: ") + what + ": " +
                              lxw_strerror(error));
}

// Closes the workbook unless it was closed, freeing it.
struct OpenWorkbook {
    lxw_workbook* workbook;
    ~OpenWorkbook() {
        if (workbook != nullptr) workbook_close(workbook);
    }
    lxw_error close() {
        const lxw_error error = workbook_close(workbook);
        workbook = nullptr;
        return error;
    }
};

// The width of a column (in characters) that shows its longest text, within
// bounds.
double widthOf(const std::vector<ReportRow>& rows, std::size_t column) {
    std::size_t longest = 0;
    for (const ReportRow& row : rows) {
        if (column < row.size()) longest = std::max(longest, row[column].size());
    }
    return std::clamp(static_cast<double>(longest) + 2, kNarrowestColumn, kWidestColumn);
}

void writeWorkbook(const std::string& file, const std::string& scratch,
                   const std::vector<ReportRow>& rows) {
    lxw_workbook_options options{};
    std::string tmpdir = scratch;  // its temporary files
    options.tmpdir = tmpdir.data();
    // libxlsxwriter takes the file's name in UTF-8 on every system.
    OpenWorkbook open{workbook_new_opt(utf8FromNarrow(file).value_or(file).c_str(), &options)};
    if (open.workbook == nullptr) {
        const char* problem = orvane_xlsxwriter_load_problem();
        throw std::runtime_error(problem != nullptr ? problem : "the workbook cannot be made");
    }
    lxw_worksheet* sheet = workbook_add_worksheet(open.workbook, kSheetName);
    lxw_format* text = workbook_add_format(open.workbook);
    if (sheet == nullptr || text == nullptr) {
        throw std::runtime_error("the workbook cannot be made: out of memory");
    }
    format_set_num_format(text, "@");
    const std::size_t columns = rows.empty() ? 0 : rows.front().size();
    for (std::size_t column = 0; column < columns; ++column) {
        const auto at = static_cast<lxw_col_t>(column);
        worksheet_set_column(sheet, at, at, widthOf(rows, column), text);
    }
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (std::size_t column = 0; column < rows[row].size(); ++column) {
            if (rows[row][column].empty()) continue;
            const std::string cell = cellText(rows[row][column]);
            const lxw_error error =
                worksheet_write_string(sheet, static_cast<lxw_row_t>(row),
                                       static_cast<lxw_col_t>(column), cell.c_str(), text);
            if (error != LXW_NO_ERROR) throw workbookError("a cell", error);
        }
    }
    if (!rows.empty() && columns != 0) {
        worksheet_freeze_panes(sheet, 1, 0);
        worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(rows.size() - 1),
                             static_cast<lxw_col_t>(columns - 1));
    }
    const lxw_error closed = open.close();
    if (closed != LXW_NO_ERROR) throw workbookError("writing it", closed);
}

std::string bytesOf(const std::string& file) {
    std::ifstream in(pathFromText(file), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) {
        throw std::runtime_error("the workbook cannot be read back");
    }
    return bytes;
}

}  // namespace

std::optional<std::string> workbookProblem() {
    if (const char* problem = orvane_xlsxwriter_load_problem()) return std::string(problem);
    return std::nullopt;
}

std::string xlsxWorkbook(const std::vector<ReportRow>& rows) {
    const ScratchFolder scratch;
    const std::string file = scratch.fileNamed("report.xlsx");
    writeWorkbook(file, scratch.path(), rows);
    return bytesOf(file);
}

}  // namespace orvane::setconvert
