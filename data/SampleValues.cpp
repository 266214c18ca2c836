#include "data/SampleValues.h"

#include "data/Comparisons.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// A segment found among single appends that ends shorter than this holds its values as floats
// again: a segment costs as much as eight floats.
constexpr uint32_t MinKeptSegment = 8;
constexpr uint32_t MaxSegmentCount = std::numeric_limits<uint32_t>::max();
// Appended stretches of another store's words at least this long are shared instead of copied.
constexpr size_t MinSharedWords = 1024;

bool SameBits(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// Raw words decode with one multiplication by the inverse divisor instead of a division where
// that gives the same float for every word; checked once, for all 65,536 words of each divisor.
struct ScaleTables {
    std::array<double, 4> inverse{};
    bool multiplyExact = true;
    // The words whose scaled value is a gap marker: one interval per divisor (scaling keeps the
    // order, and the markers are one unbroken run of floats).
    std::array<int, 4> gapLow{}, gapHigh{};

    ScaleTables() {
        for (size_t s = 0; s < 4; ++s) {
            inverse[s] = 1.0 / SampleValues::Divisors[s];
            gapLow[s] = 1;
            gapHigh[s] = 0;
            for (int raw = -32768; raw <= 32767; ++raw) {
                const float divided = static_cast<float>(raw / SampleValues::Divisors[s]);
                const float multiplied = static_cast<float>(raw * inverse[s]);
                multiplyExact = multiplyExact && SameBits(divided, multiplied);
                if (IsGapValue(divided)) {
                    if (gapLow[s] > gapHigh[s])
                        gapLow[s] = raw;
                    gapHigh[s] = raw;
                }
            }
        }
    }
};

const ScaleTables& Tables() {
    static const ScaleTables tables;
    return tables;
}

// The raw word that scales to v exactly, if there is one.
bool Encode(float v, int8_t scale, int16_t& raw) {
    const double scaled = static_cast<double>(v) * SampleValues::Divisors[scale];
    if (!(scaled > -32768.5 && scaled < 32767.5))
        return false;
    const auto candidate = static_cast<int16_t>(std::lround(scaled));
    if (!SameBits(SampleValues::Scaled(candidate, scale), v))
        return false;
    raw = candidate;
    return true;
}

bool IsGapWord(int16_t raw, int8_t scale) {
    const ScaleTables& t = Tables();
    return raw >= t.gapLow[static_cast<size_t>(scale)] &&
           raw <= t.gapHigh[static_cast<size_t>(scale)];
}

// The gap words of a divisor as one test: those whose distance above the lowest, taken as a
// 16-bit unsigned number, is at most the interval's width. Tests 8 words at a time where the
// compiler offers vectors.
class GapWordTest {
public:
    explicit GapWordTest(int8_t scale) {
        const ScaleTables& t = Tables();
        const int low = t.gapLow[static_cast<size_t>(scale)],
                  high = t.gapHigh[static_cast<size_t>(scale)];
        none_ = low > high;
        low_ = static_cast<uint16_t>(low);
        width_ = static_cast<uint16_t>(high - low);
    }
    bool None() const { return none_; }
    bool operator()(int16_t w) const {
        return static_cast<uint16_t>(static_cast<uint16_t>(w) - low_) <= width_;
    }

#if defined(__GNUC__)
    static constexpr size_t Lanes = 8;
    using WordLanes = uint16_t __attribute__((vector_size(2 * Lanes)));
    // All ones in the lanes of gap words of words[0, Lanes).
    WordLanes Marks(const int16_t* words) const {
        WordLanes w;
        std::memcpy(&w, words, sizeof w);
        return reinterpret_cast<WordLanes>(static_cast<WordLanes>(w - low_) <= width_);
    }
#endif

private:
    bool none_ = true;
    uint16_t low_ = 0;
    uint16_t width_ = 0;
};

uint32_t CountGapWords(const int16_t* words, size_t count, int8_t scale) {
    const GapWordTest isGap(scale);
    if (isGap.None())
        return 0;
    uint32_t gaps = 0;
    size_t i = 0;
#if defined(__GNUC__)
    // Lanes count up by one per gap word, at most 256 times before they are added up.
    constexpr size_t Stride = 255 * GapWordTest::Lanes;
    for (; i + Stride <= count; i += Stride) {
        GapWordTest::WordLanes marked{};
        for (size_t j = 0; j < Stride; j += GapWordTest::Lanes)
            marked -= isGap.Marks(words + i + j);
        for (size_t lane = 0; lane < GapWordTest::Lanes; ++lane)
            gaps += marked[lane];
    }
#endif
    for (; i < count; ++i)
        gaps += isGap(words[i]) ? 1 : 0;
    return gaps;
}

// The first of words[0, count) that is a gap word of scale, or count: blocks without one are
// passed over a vector at a time.
size_t FindGapWord(const int16_t* words, size_t count, int8_t scale) {
    const GapWordTest isGap(scale);
    if (isGap.None())
        return count;
    size_t i = 0;
#if defined(__GNUC__)
    constexpr size_t Block = 8 * GapWordTest::Lanes;
    for (; i + Block <= count; i += Block) {
        GapWordTest::WordLanes marked{};
        for (size_t j = 0; j < Block; j += GapWordTest::Lanes)
            marked |= isGap.Marks(words + i + j);
        uint64_t bits[2];
        std::memcpy(bits, &marked, sizeof bits);
        if (bits[0] | bits[1])
            break;
    }
#endif
    for (; i < count; ++i)
        if (isGap(words[i]))
            return i;
    return count;
}

template <typename Out>
void DecodeWords(const int16_t* words, size_t count, int8_t scale, Out* out) {
    const ScaleTables& t = Tables();
    if (t.multiplyExact) {
        const double inverse = t.inverse[static_cast<size_t>(scale)];
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<float>(words[i] * inverse);
    } else {
        const double divisor = SampleValues::Divisors[scale];
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<float>(words[i] / divisor);
    }
}

} // namespace

int8_t SampleValues::ScaleOfDivisor(double divisor) {
    for (int8_t s = 0; s < 4; ++s)
        if (divisor == Divisors[s])
            return s;
    return HeldAsIs;
}

float SampleValues::Scaled(int16_t raw, int8_t scale) {
    return static_cast<float>(raw / Divisors[scale]);
}

float SampleValues::const_iterator::operator*() const {
    const std::vector<Segment>& segments = values_->segments_;
    if (segment_ >= segments.size() || index_ < segments[segment_].begin ||
        index_ >= segments[segment_].End()) {
        if (segment_ + 1 < segments.size() && index_ == segments[segment_].End())
            ++segment_;
        else
            segment_ = values_->SegmentIndexOf(index_);
    }
    return values_->ValueInSegment(segments[segment_], index_ - segments[segment_].begin);
}

size_t SampleValues::SegmentIndexOf(size_t i) const {
    const auto after =
        std::upper_bound(segments_.begin(), segments_.end(), i,
                         [](size_t index, const Segment& s) { return index < s.begin; });
    return static_cast<size_t>(after - segments_.begin()) - 1;
}

bool SampleValues::AtOwnEnd(const Segment& s) const {
    return s.Raw() && s.block + 1 == blocks_.size() && blocks_.back().use_count() == 1 &&
           s.offset + s.count == blocks_.back()->size();
}

SampleValues::Words& SampleValues::OwnBlock() {
    if (blocks_.empty() || blocks_.back().use_count() != 1)
        blocks_.push_back(std::make_shared<Words>());
    return *blocks_.back();
}

int16_t* SampleValues::WritableWords(size_t k) {
    Segment& s = segments_[k];
    if (blocks_[s.block].use_count() != 1) {
        auto copy = std::make_shared<Words>(WordsOf(s), WordsOf(s) + s.count);
        // The copy goes before the last block, which may still be growing.
        const size_t at = blocks_.empty() ? 0 : blocks_.size() - 1;
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
        for (Segment& other : segments_)
            if (other.Raw() && other.block >= at)
                ++other.block;
        s.block = static_cast<uint32_t>(at);
        s.offset = 0;
    }
    return blocks_[s.block]->data() + s.offset;
}

void SampleValues::push_back(float v) {
    int16_t raw = 0;
    if (!segments_.empty()) {
        Segment& last = segments_.back();
        if (AtOwnEnd(last) && last.count < MaxSegmentCount && Encode(v, last.scale, raw)) {
            blocks_.back()->push_back(raw);
            ++last.count;
            last.gaps += IsGapWord(raw, last.scale) ? 1 : 0;
            ++size_;
            return;
        }
    }
    // A word of the preferred divisor, or without one of the first divisor that carries the
    // value, from the last segment's divisor on.
    int8_t scale = HeldAsIs;
    if (preferred_ != HeldAsIs) {
        if (Encode(v, preferred_, raw))
            scale = preferred_;
    } else {
        int8_t from = 0;
        for (auto s = segments_.rbegin(); s != segments_.rend(); ++s)
            if (s->Raw()) {
                from = s->scale;
                break;
            }
        for (int8_t s = from; s < 4 && scale == HeldAsIs; ++s)
            if (Encode(v, s, raw))
                scale = s;
    }
    GiveUpShortSegment();
    if (scale == HeldAsIs)
        Hold(v);
    else
        Start(scale, raw, true);
    ++size_;
}

void SampleValues::Start(int8_t scale, int16_t raw, bool tentative) {
    Words& words = OwnBlock();
    Segment s;
    s.begin = segments_.empty() ? 0 : segments_.back().End();
    s.offset = words.size();
    s.count = 1;
    s.block = static_cast<uint32_t>(blocks_.size() - 1);
    s.gaps = IsGapWord(raw, scale) ? 1 : 0;
    s.scale = scale;
    s.tentative = tentative;
    words.push_back(raw);
    segments_.push_back(s);
}

void SampleValues::Hold(float v) {
    const uint32_t gap = IsGapValue(v) ? 1 : 0;
    if (!segments_.empty()) {
        Segment& last = segments_.back();
        if (!last.Raw() && last.offset + last.count == held_.size() &&
            last.count < MaxSegmentCount) {
            held_.push_back(v);
            ++last.count;
            last.gaps += gap;
            return;
        }
    }
    Segment s;
    s.begin = segments_.empty() ? 0 : segments_.back().End();
    s.offset = held_.size();
    s.count = 1;
    s.gaps = gap;
    held_.push_back(v);
    segments_.push_back(s);
}

void SampleValues::GiveUpShortSegment() {
    if (segments_.empty())
        return;
    const Segment last = segments_.back();
    if (!last.tentative || last.count >= MinKeptSegment || !AtOwnEnd(last))
        return;
    segments_.pop_back();
    for (uint32_t j = 0; j < last.count; ++j)
        Hold(Scaled(WordsOf(last)[j], last.scale));
    blocks_.back()->resize(last.offset);
}

void SampleValues::AppendRaw(const uint8_t* words, size_t count, double divisor) {
    if (count == 0)
        return;
    const int8_t scale = ScaleOfDivisor(divisor);
    if (scale == HeldAsIs) {
        for (size_t i = 0; i < count; ++i) {
            const auto raw = static_cast<int16_t>(words[2 * i] | words[2 * i + 1] << 8);
            push_back(static_cast<float>(raw / divisor));
        }
        return;
    }
    bool extend = false;
    if (!segments_.empty()) {
        const Segment& last = segments_.back();
        extend = AtOwnEnd(last) && last.scale == scale &&
                 static_cast<uint64_t>(last.count) + count <= MaxSegmentCount;
    }
    if (!extend)
        GiveUpShortSegment();
    Words& block = OwnBlock();
    const size_t at = block.size();
    block.resize(at + count);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(block.data() + at, words, count * sizeof(int16_t));
    } else {
        for (size_t i = 0; i < count; ++i)
            block[at + i] = static_cast<int16_t>(words[2 * i] | words[2 * i + 1] << 8);
    }
    size_ += count;
    if (extend) {
        Segment& last = segments_.back();
        last.count += static_cast<uint32_t>(count);
        last.gaps += CountGapWords(block.data() + at, count, scale);
        last.tentative = false;
        return;
    }
    for (size_t done = 0; done < count;) {
        const size_t n = std::min<size_t>(count - done, MaxSegmentCount);
        Segment s;
        s.begin = segments_.empty() ? 0 : segments_.back().End();
        s.offset = at + done;
        s.count = static_cast<uint32_t>(n);
        s.block = static_cast<uint32_t>(blocks_.size() - 1);
        s.scale = scale;
        s.gaps = CountGapWords(block.data() + s.offset, n, scale);
        segments_.push_back(s);
        done += n;
    }
}

void SampleValues::Append(const SampleValues& other, size_t from, size_t to) {
    to = std::min(to, other.size_);
    if (from >= to)
        return;
    for (size_t k = other.SegmentIndexOf(from);
         k < other.segments_.size() && other.segments_[k].begin < to; ++k) {
        const Segment& s = other.segments_[k];
        const size_t lo = std::max(from, s.begin) - s.begin;
        const size_t hi = std::min(to, s.End()) - s.begin;
        if (s.Raw() && hi - lo >= MinSharedWords) {
            Share(other, s, lo, hi - lo);
        } else if (s.Raw()) {
            const int16_t* words = other.WordsOf(s) + lo;
            AppendRaw(reinterpret_cast<const uint8_t*>(words), hi - lo, Divisors[s.scale]);
        } else {
            for (size_t j = lo; j < hi; ++j)
                push_back(other.held_[s.offset + j]);
        }
    }
}

void SampleValues::Share(const SampleValues& other, const Segment& s, size_t lo, size_t n) {
    GiveUpShortSegment();
    const std::shared_ptr<Words>& block = other.blocks_[s.block];
    if (blocks_.empty() || blocks_.back() != block)
        blocks_.push_back(block);
    Segment t;
    t.begin = segments_.empty() ? 0 : segments_.back().End();
    t.offset = s.offset + lo;
    t.count = static_cast<uint32_t>(n);
    t.block = static_cast<uint32_t>(blocks_.size() - 1);
    t.scale = s.scale;
    t.gaps = lo == 0 && n == s.count ? s.gaps : CountGapWords(WordsOf(t), n, t.scale);
    size_ += n;
    if (!segments_.empty()) {
        Segment& last = segments_.back();
        if (last.Raw() && last.block == t.block && last.scale == t.scale &&
            last.offset + last.count == t.offset &&
            static_cast<uint64_t>(last.count) + n <= MaxSegmentCount) {
            last.count += t.count;
            last.gaps += t.gaps;
            last.tentative = false;
            return;
        }
    }
    segments_.push_back(t);
}

void SampleValues::Set(size_t i, float v) {
    const size_t k = SegmentIndexOf(i);
    Segment& s = segments_[k];
    const size_t j = i - s.begin;
    if (!s.Raw()) {
        float& held = held_[s.offset + j];
        s.gaps = s.gaps - (IsGapValue(held) ? 1 : 0) + (IsGapValue(v) ? 1 : 0);
        held = v;
        return;
    }
    int16_t raw = 0;
    if (Encode(v, s.scale, raw)) {
        int16_t& word = WritableWords(k)[j];
        s.gaps = s.gaps - (IsGapWord(word, s.scale) ? 1 : 0) + (IsGapWord(raw, s.scale) ? 1 : 0);
        word = raw;
        return;
    }
    // The segment splits around a value of its own.
    const Segment whole = s;
    std::vector<Segment> parts;
    if (j > 0) {
        Segment before = whole;
        before.count = static_cast<uint32_t>(j);
        before.gaps = CountGapWords(WordsOf(whole), j, whole.scale);
        parts.push_back(before);
    }
    Segment single;
    single.begin = i;
    single.offset = held_.size();
    single.count = 1;
    single.gaps = IsGapValue(v) ? 1 : 0;
    held_.push_back(v);
    parts.push_back(single);
    if (j + 1 < whole.count) {
        Segment after = whole;
        after.begin = i + 1;
        after.offset = whole.offset + j + 1;
        after.count = static_cast<uint32_t>(whole.count - j - 1);
        after.gaps = CountGapWords(WordsOf(after), after.count, whole.scale);
        parts.push_back(after);
    }
    segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(k));
    segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(k), parts.begin(),
                     parts.end());
}

void SampleValues::reserve(size_t n) {
    Words& words = OwnBlock();
    words.reserve(words.size() + n);
}

void SampleValues::clear() {
    segments_.clear();
    blocks_.clear();
    held_.clear();
    size_ = 0;
}

void SampleValues::resize(size_t n) {
    if (n >= size_) {
        while (size_ < n)
            push_back(0.0f);
        return;
    }
    if (n == 0) {
        const int8_t preferred = preferred_;
        clear();
        preferred_ = preferred;
        return;
    }
    const size_t k = SegmentIndexOf(n - 1);
    segments_.resize(k + 1);
    // Blocks only the dropped segments lay in go too.
    size_t blocksUsed = 0;
    for (const Segment& s : segments_)
        if (s.Raw())
            blocksUsed = std::max<size_t>(blocksUsed, s.block + 1);
    blocks_.resize(blocksUsed);
    Segment& last = segments_.back();
    const uint32_t oldCount = last.count;
    const bool ownEnd = AtOwnEnd(last);
    last.count = static_cast<uint32_t>(n - last.begin);
    last.gaps = static_cast<uint32_t>(GapsIn(last, last.begin, last.End()));
    if (ownEnd)
        blocks_.back()->resize(last.offset + last.count);
    if (!last.Raw() && last.offset + oldCount == held_.size())
        held_.resize(last.offset + last.count);
    size_ = n;
}

void SampleValues::shrink_to_fit() {
    segments_.shrink_to_fit();
    for (const std::shared_ptr<Words>& block : blocks_)
        if (block.use_count() == 1)
            block->shrink_to_fit();
    held_.shrink_to_fit();
}

std::vector<float> SampleValues::ToVector() const {
    std::vector<float> out(size_);
    Copy(0, size_, out.data());
    return out;
}

void SampleValues::Copy(size_t from, size_t count, float* out) const {
    if (count == 0)
        return;
    for (size_t k = SegmentIndexOf(from); count > 0; ++k) {
        const Segment& s = segments_[k];
        const size_t j0 = from - s.begin;
        const size_t n = std::min<size_t>(count, s.count - j0);
        if (s.Raw())
            DecodeWords(WordsOf(s) + j0, n, s.scale, out);
        else
            std::memcpy(out, held_.data() + s.offset + j0, n * sizeof(float));
        out += n;
        from += n;
        count -= n;
    }
}

size_t SampleValues::GapsIn(const Segment& s, size_t from, size_t to) const {
    if (s.gaps == 0)
        return 0;
    const size_t lo = s.offset + (from - s.begin), n = to - from;
    if (s.Raw())
        return CountGapWords(WordsOf(s) + (from - s.begin), n, s.scale);
    size_t gaps = 0;
    for (size_t j = 0; j < n; ++j)
        gaps += IsGapValue(held_[lo + j]) ? 1 : 0;
    return gaps;
}

size_t SampleValues::MemoryBytes() const {
    size_t bytes = segments_.capacity() * sizeof(Segment) + held_.capacity() * sizeof(float);
    for (const std::shared_ptr<Words>& block : blocks_)
        bytes += block->capacity() * sizeof(int16_t);
    return bytes;
}

size_t SampleValues::GapCount() const {
    size_t gaps = 0;
    for (const Segment& s : segments_)
        gaps += s.gaps;
    return gaps;
}

size_t SampleValues::CountGaps(size_t from, size_t to) const {
    to = std::min(to, size_);
    if (from >= to)
        return 0;
    size_t gaps = 0;
    for (size_t k = SegmentIndexOf(from); k < segments_.size() && segments_[k].begin < to; ++k) {
        const Segment& s = segments_[k];
        const size_t lo = std::max(from, s.begin), hi = std::min(to, s.End());
        gaps += lo == s.begin && hi == s.End() ? s.gaps : GapsIn(s, lo, hi);
    }
    return gaps;
}

size_t SampleValues::NextGap(size_t from, size_t to) const {
    to = std::min(to, size_);
    if (from >= to)
        return to;
    for (size_t k = SegmentIndexOf(from); k < segments_.size() && segments_[k].begin < to; ++k) {
        const Segment& s = segments_[k];
        if (s.gaps == 0)
            continue;
        const size_t lo = std::max(from, s.begin), hi = std::min(to, s.End());
        if (s.Raw()) {
            const size_t j = FindGapWord(WordsOf(s) + (lo - s.begin), hi - lo, s.scale);
            if (j < hi - lo)
                return lo + j;
            continue;
        }
        for (size_t i = lo; i < hi; ++i)
            if (IsGapValue(held_[s.offset + (i - s.begin)]))
                return i;
    }
    return to;
}

bool operator==(const SampleValues& a, const SampleValues& b) {
    return EqualInBatches<float>(a, b);
}

bool operator==(const SampleValues& a, const std::vector<float>& b) {
    return EqualInBatches<float>(a, b);
}
