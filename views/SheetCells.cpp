#include "views/SheetCells.h"

#include "data/DateTime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

std::string ChannelColumnCaption(const ChannelInfo& channel) {
    return "Channel " + std::to_string(channel.channel) + "(" + channel.unit + ")";
}

std::string SheetSerialText(size_t row) {
    return std::to_string(row + 1);
}

std::string SheetTimeText(DateTime time) {
    return FormatDateTime(time, SheetTimePattern);
}

namespace {

constexpr char DigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233"
                              "34353637383940414243444546474849505152535455565758596061626364656667"
                              "6869707172737475767778798081828384858687888990919293949596979899";

unsigned DecimalDigits(uint64_t value) {
    unsigned digits = 1;
    for (uint64_t limit = 10; digits < 20 && value >= limit; limit *= 10)
        ++digits;
    return digits;
}

// The decimal digits of value written at out, two at a time from the last; returns the end.
template <typename Unsigned> char* WriteDigits(char* out, Unsigned value, unsigned digits) {
    char* p = out + digits;
    while (value >= 100) {
        p -= 2;
        std::memcpy(p, DigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (value >= 10)
        std::memcpy(p - 2, DigitPairs + 2 * value, 2);
    else
        p[-1] = static_cast<char>('0' + value);
    return out + digits;
}

inline char* WriteDecimal(char* out, uint64_t value) {
    const unsigned digits = DecimalDigits(value);
    // 32-bit division is the cheaper, and what most numbers need.
    if (value <= std::numeric_limits<uint32_t>::max())
        return WriteDigits(out, static_cast<uint32_t>(value), digits);
    return WriteDigits(out, value, digits);
}

} // namespace

namespace {

// printf itself, for the values that need it.
[[gnu::noinline]] char* PrintSampleValueText(char* out, float value) {
    char buffer[384];
    const int n = std::snprintf(buffer, sizeof buffer, "%0.3f", static_cast<double>(value));
    const size_t length = std::min(n > 0 ? static_cast<size_t>(n) : 0, SampleValueTextRoom);
    std::memcpy(out, buffer, length);
    return out + length;
}

} // namespace

char* WriteSampleValueText(char* out, float value) {
    // A float times 1000 is exact in a double (24 + 10 significant bits), so rounding it to a
    // whole number, ties to even, gives printf's "%0.3f" digits without printf's cost: the
    // CSV of a whole recording formats millions of values.
    const double scaled = static_cast<double>(value) * 1000.0;
    double magnitude = std::fabs(scaled);
    if (!(magnitude < 9.0e18)) // NaN, infinities, beyond 64 bits
        return PrintSampleValueText(out, value);
    // Below 2^52 adding 2^52 leaves no fraction bits, so the sum rounds to a whole number,
    // ties to even, as nearbyint does (without its call); from 2^52 on doubles are whole.
    constexpr double Whole = 4503599627370496.0; // 2^52
    if (magnitude < Whole)
        magnitude = (magnitude + Whole) - Whole;
    const auto whole = static_cast<uint64_t>(magnitude);
    if (std::signbit(scaled)) // also -0.0004, which printf writes as -0.000
        *out++ = '-';
    out = WriteDecimal(out, whole / 1000);
    const auto fraction = static_cast<unsigned>(whole % 1000);
    out[0] = '.';
    out[1] = static_cast<char>('0' + fraction / 100);
    std::memcpy(out + 2, DigitPairs + 2 * (fraction % 100), 2);
    return out + 4;
}

namespace {

void AppendSampleValueText(std::string& out, float value) {
    char text[SampleValueTextRoom];
    out.append(text, WriteSampleValueText(text, value));
}

} // namespace

std::string SampleValueText(float value) {
    std::string text;
    AppendSampleValueText(text, value);
    return text;
}

namespace {

// Calls emit(value) once per channel column, walking the entries as the sheet does: the
// sample shown in the column, or nullptr for "-". batches, when given, reads the values.
template <typename Emit>
void WalkValueColumns(std::span<const SheetEntry> entries, std::span<const int16_t> columnChannels,
                      const std::vector<ChannelInfo>& channels, Emit&& emit,
                      SheetValueBatches* batches = nullptr) {
    size_t next = 0;
    for (const int16_t columnPos : columnChannels) {
        if (next < entries.size() && entries[next].channelPos == columnPos) {
            const SheetEntry& entry = entries[next++];
            const auto pos = static_cast<size_t>(entry.channelPos);
            const auto index = static_cast<size_t>(entry.sampleIndex);
            if (entry.channelPos >= 0 && entry.sampleIndex >= 0 && pos < channels.size() &&
                index < channels[pos].values.size()) {
                const float value = batches ? batches->At(pos, index) : channels[pos].values[index];
                emit(&value);
            } else {
                emit(nullptr);
            }
        } else {
            emit(nullptr);
        }
    }
}

std::string CellText(const float* value) {
    return value ? SampleValueText(*value) : std::string("-");
}

} // namespace

void SheetValueTexts(std::span<const SheetEntry> entries, std::span<const int16_t> columnChannels,
                     const std::vector<ChannelInfo>& channels, std::vector<std::string>& texts) {
    texts.clear();
    WalkValueColumns(entries, columnChannels, channels,
                     [&](const float* value) { texts.push_back(CellText(value)); });
}

std::string SheetValueText(std::span<const SheetEntry> entries,
                           std::span<const int16_t> columnChannels,
                           const std::vector<ChannelInfo>& channels, size_t column) {
    if (column >= columnChannels.size())
        return {};
    std::optional<float> shown;
    // The walk up to this column decides which entry, if any, lands in it.
    WalkValueColumns(entries, columnChannels.first(column + 1), channels, [&](const float* value) {
        shown = value ? std::optional<float>(*value) : std::nullopt;
    });
    return CellText(shown ? &*shown : nullptr);
}

std::string SheetCsvHeader(std::span<const int16_t> columnChannels,
                           const std::vector<ChannelInfo>& channels) {
    std::string header = "Serial number,Time";
    for (const int16_t pos : columnChannels) {
        header += ',';
        if (pos >= 0 && static_cast<size_t>(pos) < channels.size())
            header += ChannelColumnCaption(channels[static_cast<size_t>(pos)]);
    }
    header += '\n';
    return header;
}

float SheetValueBatches::At(size_t pos, size_t index) {
    const SampleValues& values = channels_[pos].values;
    if (pos >= batches_.size())
        return values[index];
    Batch& batch = batches_[pos];
    if (index - batch.begin >= batch.count) { // also below the batch, by wrapping round
        batch.begin = index;
        batch.count = std::min(BatchValues, values.size() - index);
        batch.values.resize(BatchValues);
        values.Copy(batch.begin, batch.count, batch.values.data());
    }
    return batch.values[index - batch.begin];
}

namespace {

// A row's text is put together here and goes into the string at once: appending each small
// piece apart was most of the cost of a whole recording's CSV.
class LineText {
public:
    explicit LineText(std::string& out) : out_(out) {}
    // Where the next at most `room` chars go; Advance to the end of what was written there.
    char* Room(size_t room) {
        if (static_cast<size_t>(buffer_ + sizeof buffer_ - end_) < room)
            Flush();
        return end_;
    }
    void Advance(char* end) { end_ = end; }
    void Flush() {
        out_.append(buffer_, end_);
        end_ = buffer_;
    }

private:
    std::string& out_;
    char buffer_[2048];
    char* end_ = buffer_;
};

} // namespace

void AppendSheetCsvLine(std::string& out, size_t row, DateTime time,
                        std::span<const SheetEntry> entries,
                        std::span<const int16_t> columnChannels,
                        const std::vector<ChannelInfo>& channels, SheetValueBatches* values) {
    LineText line(out);
    char* p = line.Room(20 + 1 + DateTimeTextRoom);
    p = WriteDecimal(p, row + 1); // SheetSerialText
    *p++ = ',';
    line.Advance(WriteDateTimeText(p, time)); // SheetTimeText
    WalkValueColumns(
        entries, columnChannels, channels,
        [&](const float* value) {
            char* cell = line.Room(1 + SampleValueTextRoom);
            *cell++ = ',';
            if (value)
                cell = WriteSampleValueText(cell, *value);
            else
                *cell++ = '-';
            line.Advance(cell);
        },
        values);
    p = line.Room(1);
    *p++ = '\n';
    line.Advance(p);
    line.Flush();
}

void AppendSheetCsvLine(std::string& out, const SheetRows& rows, size_t row,
                        std::span<const int16_t> columnChannels,
                        const std::vector<ChannelInfo>& channels) {
    AppendSheetCsvLine(out, row, rows.Time(row), rows.Entries(row), columnChannels, channels);
}

bool WriteSheetCsv(const SheetRows& rows, size_t first, size_t count,
                   std::span<const int16_t> columnChannels,
                   const std::vector<ChannelInfo>& channels, std::ostream& out) {
    out << SheetCsvHeader(columnChannels, channels);
    std::string chunk;
    SheetValueBatches values(channels);
    rows.ForEachRow(
        first, count, [&](size_t row, DateTime time, std::span<const SheetEntry> entries) {
            AppendSheetCsvLine(chunk, row, time, entries, columnChannels, channels, &values);
            if (chunk.size() >= (1u << 16)) {
                out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                chunk.clear();
            }
            return static_cast<bool>(out);
        });
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    out.flush();
    return static_cast<bool>(out);
}

size_t WriteSheetCsvRowsBetween(const SheetRows& rows, DateTime from, DateTime to, size_t firstRow,
                                std::span<const int16_t> columnChannels,
                                const std::vector<ChannelInfo>& channels, std::ostream& out,
                                bool& ok) {
    // Rows ascend by time: the first at or after `from` by bisection.
    size_t low = 0, high = rows.RowCount();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (rows.Time(middle) < from)
            low = middle + 1;
        else
            high = middle;
    }
    std::string chunk;
    SheetValueBatches values(channels);
    size_t written = 0;
    rows.ForEachRow(low, rows.RowCount() - low,
                    [&](size_t, DateTime time, std::span<const SheetEntry> entries) {
                        if (!(time < to))
                            return false;
                        AppendSheetCsvLine(chunk, firstRow + written++, time, entries,
                                           columnChannels, channels, &values);
                        if (chunk.size() >= (1u << 16)) {
                            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                            chunk.clear();
                        }
                        return static_cast<bool>(out);
                    });
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    ok = static_cast<bool>(out);
    return written;
}

bool WriteRecordingCsv(const std::vector<ChannelInfo>& channels, std::ostream& out) {
    std::vector<int16_t> columns;
    std::vector<ChannelSampleRange> ranges;
    for (size_t pos = 0; pos < channels.size(); ++pos) {
        columns.push_back(static_cast<int16_t>(pos));
        ranges.push_back({static_cast<int16_t>(pos), channels[pos].times.size(), std::nullopt});
    }
    const SheetRows rows = BuildSheetRows(channels, ranges);
    return WriteSheetCsv(rows, 0, rows.RowCount(), columns, channels, out);
}
