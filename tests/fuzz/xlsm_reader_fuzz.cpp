// Workbook reading of arbitrary bytes taken as a zip: the reader either fails with a
// message or gives a sheet whose every cell can be read, with the kinds it promised.
// Inputs that start with '<' are XML instead: the worksheet, then after a NUL byte the
// shared strings, zipped with a fixed workbook around them, so that mutations reach the
// XML readers past the zip checksums.
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/platform/xlsm_reader.h"

using Talvik::platform::XlsmCellKind;
using Talvik::platform::XlsmColumnKind;
using Talvik::platform::XlsmError;
using Talvik::platform::XlsmOptions;
using Talvik::platform::XlsmSheet;
using Talvik::platform::XlsmValue;

namespace {

// Declares one sheet, "Sheet1", which is the name the reader is asked for below. Its relationship
// id rId1 is looked up in kRels.
constexpr const char* kWorkbook =
    "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Sheet1\" r:id=\"rId1\"/></sheets></workbook>";
// rId1 targets the worksheet part and rId2 the shared strings, matching the names ZipParts adds.
// One target is written relative and the other absolute.
constexpr const char* kRels =
    "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"s.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"/xl/t.xml\"/>"
    "</Relationships>";

// The zip of the fixed parts and the two given ones; "" when libzip fails.
std::string ZipParts(std::string_view sheet, std::string_view strings) {
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, nullptr);
    if (buffer == nullptr)
        return {};
    // The extra reference keeps the buffer alive after zip_close releases the archive's hold on
    // it, so the written bytes can be read back. The zip_source_free at the end drops this
    // reference.
    zip_source_keep(buffer);
    std::string bytes;
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
    if (archive != nullptr) {
        const std::pair<const char*, std::string_view> parts[] = {
            {"xl/workbook.xml", kWorkbook},
            {"xl/_rels/workbook.xml.rels", kRels},
            {"xl/s.xml", sheet},
            {"xl/t.xml", strings}};
        bool ok = true;
        for (const auto& [name, text] : parts) {
            // With freep 0 the bytes are neither copied nor freed. The views must stay valid until
            // zip_close writes the archive; they point into the two constants and the caller's
            // input.
            zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
            const zip_int64_t index =
                source != nullptr ? zip_file_add(archive, name, source, 0) : -1;
            // The archive did not take the source, so it is freed here. One failed part makes the
            // whole zip fail.
            if (index < 0) {
                zip_source_free(source);
                ok = false;
            } else {
                // Stored, not deflated, so the fuzzed XML appears in the zip byte for byte.
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE,
                                         0);
            }
        }
        // zip_close writes the archive into the buffer. If that fails, or a part was not added,
        // zip_discard drops the archive and bytes stays empty.
        if (!ok || zip_close(archive) != 0) {
            zip_discard(archive);
        } else if (zip_source_open(buffer) == 0) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            // The size must be known and fully read back. A short read clears bytes, so the caller
            // sees "" as failure.
            if (zip_source_stat(buffer, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0) {
                bytes.resize(stat.size);
                if (zip_source_read(buffer, bytes.data(), stat.size) !=
                    static_cast<zip_int64_t>(stat.size))
                    bytes.clear();
            }
            zip_source_close(buffer);
        }
    }
    zip_source_free(buffer);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string zipped;
    // Example: "<a/>\0<b/>" gives sheet "<a/>" and strings "<b/>". With no NUL byte, the whole
    // input is the sheet and the strings part is empty.
    if (size > 0 && data[0] == '<') {
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        const size_t split = text.find('\0');
        zipped = ZipParts(text.substr(0, split),
                          split == std::string_view::npos ? "" : text.substr(split + 1));
        if (zipped.empty())
            return 0;
        // From here on, data and size point into zipped, which lives until the function returns.
        data = reinterpret_cast<const uint8_t*>(zipped.data());
        size = zipped.size();
    }
    XlsmOptions options;
    // 8 << 20 is 8 MiB per zip part.
    options.max_part_bytes = 8 << 20;  // keeps each input fast; the limit itself is tested
    // Each input is read twice: once with the first row as a header, once with it as data.
    for (const bool header : {true, false}) {
        options.header_row = header;
        XlsmSheet sheet;
        XlsmError error;
        if (!Talvik::platform::ReadXlsmSheetFromMemory(data, size, "fuzz.xlsm", "Sheet1", options,
                                                       &sheet, &error)) {
            // A failed read must explain itself. Aborting makes the fuzzer record the input.
            if (error.message.empty())
                std::abort();
            return 0;
        }
        for (size_t c = 0; c < sheet.ColumnCount(); ++c) {
            if (sheet.ColumnName(c).empty())
                std::abort();
        }
        for (size_t r = 0; r < sheet.RowCount(); ++r) {
            for (size_t c = 0; c < sheet.ColumnCount(); ++c) {
                const XlsmValue value = sheet.Cell(r, c);
                // A column reported as numeric must never hold a text cell.
                if (sheet.ColumnKind(c) == XlsmColumnKind::kNumber &&
                    value.kind == XlsmCellKind::kText) {
                    std::abort();
                }
                // Text cells must be non-empty and free of NUL bytes.
                if (value.kind == XlsmCellKind::kText &&
                    (value.text.empty() || value.text.find('\0') != std::string::npos)) {
                    std::abort();
                }
                double number = 0;
                int64_t integer = 0;
                const bool as_double = sheet.ToDouble(r, c, &number, &error);
                const bool as_integer = sheet.ToInt64(r, c, &integer, &error);
                // Any cell readable as an integer must also be readable as a double.
                if (as_integer && !as_double)
                    std::abort();
                (void)sheet.ToText(r, c);
                // Every cell must have a non-empty reference.
                if (sheet.CellReference(r, c).empty())
                    std::abort();
            }
        }
    }
    return 0;
}
