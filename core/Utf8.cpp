#include "core/Utf8.h"

#include "core/CodePages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <numeric>
#include <thread>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
// SCRIVLOCK_UTF8_PORTABLE leaves it out, to test what processors without AVX2 do.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(SCRIVLOCK_UTF8_PORTABLE)
#include <immintrin.h>
#define SCRIVLOCK_UTF8_AVX2
#endif

namespace {

// The same reading as an automaton of a byte a step with no branch, so that
// random bytes cost no more than text. A state is what the bytes read so far
// of a sequence still need: none, some continuations, or a narrowed second
// byte and continuations after it. Each byte has a row of a field per state:
// the next state's field's offset in its low six bits, and above them the
// malformed sequences the step ends. A state is kept as its field's offset.
namespace Automaton {

constexpr int Bits = 8;
constexpr int ErrorsAt = 6;
// States: 0 none needed, 1 one continuation, 2 two, 3 three; then a second byte of
// a narrowed range followed by one continuation (E0, ED) or two (F0, F4).
constexpr int States = 8;
constexpr Utf8::SecondByte Narrowed[States] = {{}, {}, {}, {}, {0xA0, 0xBF}, {0x80, 0x9F}, {0x90, 0xBF}, {0x80, 0x8F}};
constexpr int AfterNarrowed[States] = {0, 0, 0, 0, 1, 1, 2, 2};

struct Step
{
    int state;
    int errors;
};

// A byte read where no sequence is open.
constexpr Step start(unsigned char byte)
{
    Utf8::SecondByte second;
    const int continuations = Utf8::continuationsOf(byte, second);
    if (continuations < 0) {
        return {0, 1};
    }
    for (int state = 4; state < States; ++state) {
        if (Narrowed[state].low == second.low && Narrowed[state].high == second.high
            && AfterNarrowed[state] == continuations - 1) {
            return {state, 0};
        }
    }
    return {continuations, 0};
}

constexpr Step step(int state, unsigned char byte)
{
    const Utf8::SecondByte fits = state >= 4 ? Narrowed[state] : Utf8::SecondByte{0x80, 0xBF};
    if (state == 0) {
        return start(byte);
    }
    if (byte >= fits.low && byte <= fits.high) {
        return {state >= 4 ? AfterNarrowed[state] : state - 1, 0};
    }
    // The open sequence ends as its maximal subpart, and the byte is read afresh.
    const Step fresh = start(byte);
    return {fresh.state, fresh.errors + 1};
}

struct Table
{
    quint64 rows[256] = {};
};

constexpr Table makeTable()
{
    Table table;
    for (int byte = 0; byte < 256; ++byte) {
        for (int state = 0; state < States; ++state) {
            const Step to = step(state, static_cast<unsigned char>(byte));
            const quint64 field = quint64(to.state * Bits) | quint64(to.errors) << ErrorsAt;
            table.rows[byte] |= field << (state * Bits);
        }
    }
    return table;
}

constexpr Table Rows = makeTable();

} // namespace Automaton

// Whether the bytes from p on are ASCII, a few of them at a time.
#ifdef __SSE2__
constexpr qsizetype AsciiBlock = 32;
bool isAsciiBlock(const unsigned char* p)
{
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    return _mm_movemask_epi8(_mm_or_si128(first, second)) == 0;
}
#else
constexpr qsizetype AsciiBlock = 16;
bool isAsciiBlock(const unsigned char* p)
{
    quint64 words[2];
    std::memcpy(words, p, sizeof words);
    return ((words[0] | words[1]) & 0x8080808080808080ULL) == 0;
}
#endif

// Whether a sequence starts at p, judged by the bytes up to it: a byte that is
// no continuation starts one, and three continuations end any sequence.
bool startsSequence(const unsigned char* begin, const unsigned char* p)
{
    return !Utf8::isContinuation(*p)
        || (p - begin >= 3 && Utf8::isContinuation(p[-1]) && Utf8::isContinuation(p[-2])
            && Utf8::isContinuation(p[-3]));
}

// Counts the malformed sequences of bytes that start a sequence, an automaton's step a byte.
qsizetype automatonErrors(const unsigned char* p, const unsigned char* end)
{
    // The state in its low bits; the bits above are left over from its row.
    quint64 state = 0;
    qsizetype errors = 0;
    const auto read = [&](unsigned char byte) {
        // Only the low bits of a shift count, as the processor takes them.
        state = Automaton::Rows.rows[byte] >> (state & 63);
        errors += static_cast<qsizetype>((state >> Automaton::ErrorsAt) & 3);
    };
    while (end - p >= AsciiBlock) {
        // Most texts are mostly ASCII, which only needs looking at where no sequence is open.
        if ((state & 63) == 0 && isAsciiBlock(p)) {
            p += AsciiBlock;
            continue;
        }
        for (qsizetype i = 0; i < AsciiBlock; ++i) {
            read(p[i]);
        }
        p += AsciiBlock;
    }
    while (p < end) {
        read(*p++);
    }
    // A sequence the bytes end inside of.
    return errors + ((state & 63) != 0 ? 1 : 0);
}

#ifdef SCRIVLOCK_UTF8_AVX2
// Where the processor has AVX2, 32 bytes at a time are checked for any malformed
// sequence as Keiser and Lemire do ("Validating UTF-8 in less than one
// instruction per byte"), and where one shows they are counted 32 at a time.
namespace Wide {

#define SCRIVLOCK_AVX2 __attribute__((target("avx2,popcnt")))

bool isAvailable()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

// The bytes N before each of input's, the first of them from the end of previous.
template <int N>
SCRIVLOCK_AVX2 __m256i before(__m256i input, __m256i previous)
{
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
}

// The faults a pair of bytes may show, each seen in the high nibble of the
// first, its low nibble and the high nibble of the second; a fault is where all three agree.
constexpr char TooShort = 1 << 0; // a lead, then no continuation
constexpr char TooLong = 1 << 1; // ASCII, then a continuation
constexpr char Overlong3 = 1 << 2; // E0 80..9F
constexpr char TooLarge = 1 << 3; // F4 90..BF, F5.. 80..BF
constexpr char Surrogate = 1 << 4; // ED A0..BF
constexpr char Overlong2 = 1 << 5; // C0, C1
constexpr char TooLarge1000 = 1 << 6; // F5.. 80..8F
constexpr char Overlong4 = 1 << 6; // F0 80..8F
constexpr char TwoContinuations = char(1 << 7);
constexpr char Carry = TooShort | TooLong | TwoContinuations;
constexpr char Large = Carry | TooLarge | TooLarge1000;
constexpr char Continuation = TooLong | Overlong2 | TwoContinuations;

using Nibbles = std::array<char, 16>;
// clang-format off
constexpr Nibbles FirstHigh = {
    TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong,
    TwoContinuations, TwoContinuations, TwoContinuations, TwoContinuations,
    TooShort | Overlong2, TooShort, TooShort | Overlong3 | Surrogate,
    TooShort | TooLarge | TooLarge1000 | Overlong4};
constexpr Nibbles FirstLow = {
    Carry | Overlong3 | Overlong2 | Overlong4, Carry | Overlong2, Carry, Carry,
    Carry | TooLarge, Large, Large, Large,
    Large, Large, Large, Large,
    Large, Large | Surrogate, Large, Large};
constexpr Nibbles SecondHigh = {
    TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort,
    Continuation | Overlong3 | TooLarge1000 | Overlong4, Continuation | Overlong3 | TooLarge,
    Continuation | Surrogate | TooLarge, Continuation | Surrogate | TooLarge,
    TooShort, TooShort, TooShort, TooShort};
// clang-format on

// The table's entry for each byte's nibble, shifted down by shift.
SCRIVLOCK_AVX2 __m256i lookUp(const Nibbles& table, __m256i bytes, int shift)
{
    const __m256i nibbles = _mm256_and_si256(_mm256_srli_epi16(bytes, shift), _mm256_set1_epi8(0x0F));
    const __m256i entries
        = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
    return _mm256_shuffle_epi8(entries, nibbles);
}

// The faults of each byte with the one before it.
SCRIVLOCK_AVX2 __m256i pairFaults(__m256i input, __m256i prev1)
{
    return _mm256_and_si256(_mm256_and_si256(lookUp(FirstHigh, prev1, 4), lookUp(FirstLow, prev1, 0)),
                            lookUp(SecondHigh, input, 4));
}

// Keiser and Lemire's check: any fault in the bytes, where those before them are well-formed.
SCRIVLOCK_AVX2 __m256i faultsOf(__m256i input, __m256i previous)
{
    const __m256i pairs = pairFaults(input, before<1>(input, previous));
    // The third and fourth bytes of a sequence are continuations after continuations, which pairs flags.
    const __m256i third = _mm256_subs_epu8(before<2>(input, previous), _mm256_set1_epi8(char(0xE0 - 0x80)));
    const __m256i fourth = _mm256_subs_epu8(before<3>(input, previous), _mm256_set1_epi8(char(0xF0 - 0x80)));
    const __m256i later = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
    return _mm256_xor_si256(later, pairs);
}

// The most each of 32 bytes may be without opening a sequence that needs more
// bytes than follow it: a lead of four, three or two in the last three.
constexpr std::array<unsigned char, 32> MostAtEnd = [] {
    std::array<unsigned char, 32> most{};
    most.fill(0xFF);
    most[29] = 0xF0 - 1;
    most[30] = 0xE0 - 1;
    most[31] = 0xC0 - 1;
    return most;
}();

// Whether the last bytes open a sequence that needs more than they hold.
SCRIVLOCK_AVX2 __m256i openAtEnd(__m256i input)
{
    return _mm256_subs_epu8(input, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(MostAtEnd.data())));
}

// How far from p, a sequence start, the bytes are well-formed: up to a sequence
// start before the first block of 32 that shows a fault, or before the last few
// bytes. Checking is quicker than counting, and most texts have no fault.
SCRIVLOCK_AVX2 const unsigned char* wellFormedUpTo(const unsigned char* p, const unsigned char* end)
{
    const unsigned char* const from = p;
    __m256i previous = _mm256_setzero_si256();
    __m256i open = _mm256_setzero_si256();
    for (; end - p >= 32; p += 32) {
        const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i faults = _mm256_movemask_epi8(input) == 0 ? open : faultsOf(input, previous);
        if (!_mm256_testz_si256(faults, faults)) {
            break;
        }
        previous = input;
        open = openAtEnd(input);
    }
    // The sequence that the bytes before p end with may be cut short.
    const unsigned char* start = p;
    while (start > from && (start == p || Utf8::isContinuation(*start))) {
        --start;
    }
    return start;
}

// What a block of 32 bytes leaves the next: its bytes, and which are a
// continuation and which the second byte of a sequence so far well-formed.
struct Carried
{
    __m256i bytes;
    __m256i continuations;
    __m256i seconds;
};

// Which bytes are at least this much, unsigned.
SCRIVLOCK_AVX2 __m256i isAtLeast(__m256i bytes, unsigned char least)
{
    return _mm256_cmpeq_epi8(_mm256_max_epu8(bytes, _mm256_set1_epi8(char(least))), bytes);
}

// The sequences that start in 32 bytes, well-formed or not, less the
// well-formed ones that end in them: summed over bytes that end where a
// sequence starts, the malformed ones. A sequence starts at every byte that
// none before it takes in, and a well-formed one ends at the last byte it needs.
SCRIVLOCK_AVX2 int errorsOf(__m256i input, Carried& carried)
{
    if (_mm256_movemask_epi8(input) == 0) {
        // Each starts a character and ends it; an open sequence before them ended where it was.
        carried = {input, _mm256_setzero_si256(), _mm256_setzero_si256()};
        return 0;
    }
    const __m256i prev1 = before<1>(input, carried.bytes);
    const __m256i prev2 = before<2>(input, carried.bytes);
    const __m256i prev3 = before<3>(input, carried.bytes);
    // As signed bytes, continuations are the least, ASCII the greatest.
    const __m256i continuations = _mm256_cmpgt_epi8(_mm256_set1_epi8(char(0xC0)), input);
    const __m256i ascii = _mm256_cmpgt_epi8(input, _mm256_set1_epi8(-1));
    const __m256i faults = pairFaults(input, prev1);
    // A continuation the lead before it takes as its second byte.
    const __m256i seconds = _mm256_and_si256(_mm256_cmpeq_epi8(faults, _mm256_setzero_si256()),
                                             _mm256_and_si256(isAtLeast(prev1, 0xC0), continuations));
    const __m256i takes3 = _mm256_and_si256(before<1>(seconds, carried.seconds), isAtLeast(prev2, 0xE0));
    const __m256i thirds = _mm256_and_si256(takes3, continuations);
    const __m256i takes4 = _mm256_and_si256(before<2>(seconds, carried.seconds), isAtLeast(prev3, 0xF0));
    const __m256i fourths
        = _mm256_and_si256(_mm256_and_si256(takes4, before<1>(continuations, carried.continuations)), continuations);
    const __m256i taken = _mm256_or_si256(_mm256_or_si256(seconds, thirds), fourths);
    const __m256i ends = _mm256_or_si256(_mm256_or_si256(ascii, _mm256_andnot_si256(isAtLeast(prev1, 0xE0), seconds)),
                                         _mm256_or_si256(_mm256_andnot_si256(isAtLeast(prev2, 0xF0), thirds), fourths));
    carried = {input, continuations, seconds};
    const auto starts = static_cast<unsigned>(~_mm256_movemask_epi8(taken));
    const auto wellFormed = static_cast<unsigned>(_mm256_movemask_epi8(ends));
    return __builtin_popcount(starts) - __builtin_popcount(wellFormed);
}

// errorsIn's count, 32 bytes at a time.
SCRIVLOCK_AVX2 qsizetype wideErrors(const unsigned char* p, const unsigned char* end)
{
    // What came before is as ASCII.
    const __m256i none = _mm256_setzero_si256();
    Carried carried{none, none, none};
    qsizetype errors = 0;
    for (; end - p >= 32; p += 32) {
        errors += errorsOf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), carried);
    }
    // The last few bytes and NULs after them, each a character that ends what is open.
    alignas(32) unsigned char last[32] = {};
    std::memcpy(last, p, end - p);
    return errors + errorsOf(_mm256_load_si256(reinterpret_cast<const __m256i*>(last)), carried);
}

#undef SCRIVLOCK_AVX2

} // namespace Wide
#endif

// Reads the bytes as errorsIn does, on the calling thread.
qsizetype errorsFrom(const unsigned char* begin, const unsigned char* end)
{
#ifdef SCRIVLOCK_UTF8_AVX2
    if (Wide::isAvailable()) {
        // Where malformed sequences are dense, counting goes on longer before the next check.
        constexpr qsizetype ShortestStretch = 64;
        constexpr qsizetype LongestStretch = 4096;
        qsizetype errors = 0;
        qsizetype stretch = ShortestStretch;
        for (const unsigned char* p = begin; p < end;) {
            const unsigned char* wellFormed = Wide::wellFormedUpTo(p, end);
            stretch = wellFormed - p < ShortestStretch ? std::min(stretch * 2, LongestStretch) : ShortestStretch;
            const unsigned char* stop = end - wellFormed <= stretch ? end : wellFormed + stretch;
            while (stop < end && !startsSequence(begin, stop)) {
                ++stop;
            }
            errors += Wide::wideErrors(wellFormed, stop);
            p = stop;
        }
        return errors;
    }
#endif
    return automatonErrors(begin, end);
}

// A long text is shared out among threads in parts of at least this size, each
// cut where a sequence starts.
constexpr qsizetype PartAtLeast = 2 * 1024 * 1024;
constexpr qsizetype MostParts = 64;

qsizetype errorsOnThreads(const unsigned char* begin, const unsigned char* end)
{
    const qsizetype size = end - begin;
    const auto cores = static_cast<qsizetype>(std::max(1U, std::thread::hardware_concurrency()));
    const qsizetype parts = std::clamp<qsizetype>(size / PartAtLeast, 1, std::min(cores, MostParts));
    // Nothing here allocates but the threads, so that short of memory the count is still made.
    std::array<const unsigned char*, MostParts + 1> cuts{begin};
    for (qsizetype part = 1; part < parts; ++part) {
        cuts[part] = begin + size / parts * part;
        while (!startsSequence(begin, cuts[part])) {
            ++cuts[part];
        }
    }
    cuts[parts] = end;
    std::array<qsizetype, MostParts> errors{};
    std::array<std::thread, MostParts> threads;
    qsizetype started = 1;
    try {
        for (; started < parts; ++started) {
            threads[started] = std::thread(
                [&errors, &cuts, started] { errors[started] = errorsFrom(cuts[started], cuts[started + 1]); });
        }
    } catch (const std::exception&) {
        // Short of threads, this one reads the parts that have none.
    }
    errors[0] = errorsFrom(cuts[0], cuts[1]);
    for (qsizetype part = started; part < parts; ++part) {
        errors[part] = errorsFrom(cuts[part], cuts[part + 1]);
    }
    for (qsizetype part = 1; part < started; ++part) {
        threads[part].join();
    }
    return std::accumulate(errors.begin(), errors.end(), qsizetype(0));
}

// firstErrorIn's first block, and its longest.
constexpr qsizetype FirstLook = 64 * 1024;
constexpr qsizetype LongestBlock = 64 * 1024 * 1024;

// Where the first malformed sequence starts, read a sequence at a time.
qsizetype firstErrorAlong(const unsigned char* bytes, qsizetype size)
{
    for (qsizetype i = 0; i < size;) {
        const int length = Utf8::sequenceAt(QByteArrayView(bytes + i, size - i));
        if (length == 0) {
            return i;
        }
        i += length;
    }
    return -1;
}

} // namespace

namespace Utf8 {

qsizetype errorsIn(QByteArrayView view, Threads threads)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(view.data());
    // Below two parts the threads would cost more than they save.
    return view.size() < 2 * PartAtLeast || threads == Threads::One ? errorsFrom(bytes, bytes + view.size())
                                                                    : errorsOnThreads(bytes, bytes + view.size());
}

qsizetype firstErrorIn(QByteArrayView view, Threads threads)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(view.data());
    const qsizetype size = view.size();
    if (size <= 2 * FirstLook) {
        return firstErrorAlong(bytes, size);
    }
    // Blocks growing from a small first one, so that bytes that are no UTF-8
    // show at once, and a long valid text is still read on threads.
    qsizetype block = FirstLook;
    for (qsizetype from = 0; from < size; block = std::min(block * 16, LongestBlock)) {
        qsizetype to = std::min(size, from + block);
        while (to < size && !startsSequence(bytes, bytes + to)) {
            ++to;
        }
        const QByteArrayView part = view.sliced(from, to - from);
        if (errorsIn(part, threads) > 0) {
            return from + firstErrorIn(part, threads);
        }
        from = to;
    }
    return -1;
}

bool isLocaleUtf8(QStringView locale)
{
    // language[_territory][.codeset][@modifier]
    const qsizetype at = locale.indexOf(u'@');
    const QStringView name = at < 0 ? locale : locale.left(at);
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0) {
        return name.isEmpty() || name == u"C" || name == u"POSIX";
    }
    const QStringView codeset = name.mid(dot + 1);
    return codeset.compare(u"UTF-8", Qt::CaseInsensitive) == 0 || codeset.compare(u"utf8", Qt::CaseInsensitive) == 0;
}

bool isSystemUtf8()
{
    static const bool utf8 = isLocaleUtf8(CodePages::systemLocale());
    return utf8;
}

} // namespace Utf8
