// SoftExtended against the x87 extended type, operation by operation and bit
// for bit: sign, exponent and the 64-bit significand. The comparisons need long
// double to be the x87 format and are skipped elsewhere; the known answers and
// the 128-bit helper checks run everywhere.
#include "base/soft_extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

namespace {

#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
constexpr bool NativeIsX87 = true;
#else
constexpr bool NativeIsX87 = false;
#endif

#define REQUIRE_X87()                                                   \
    do {                                                                \
        if (!NativeIsX87) {                                             \
            GTEST_SKIP() << "long double is not the x87 extended type"; \
        }                                                               \
    } while (0)

// The fields of an x87 extended value: sign, biased exponent, significand.
struct Bits {
    bool negative;
    int32_t biased;
    uint64_t significand;
    bool operator==(const Bits&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Bits& b) {
    char text[64];
    std::snprintf(text, sizeof text, "%c exp %#x sig %#018llx", b.negative ? '-' : '+',
                  static_cast<unsigned>(b.biased), static_cast<unsigned long long>(b.significand));
    return out << text;
}

constexpr int32_t Bias = 16383;

Bits BitsOf(SoftExtended v) {
    return {v.negative, v.significand != 0 ? v.exponent + Bias : 0, v.significand};
}

// The x87 layout: significand in bytes 0-7, sign and exponent in bytes 8-9.
Bits BitsOf(long double v) {
    unsigned char bytes[16] = {};
    std::memcpy(bytes, &v, sizeof v < sizeof bytes ? sizeof v : sizeof bytes);
    uint64_t significand = 0;
    uint16_t top = 0;
    std::memcpy(&significand, bytes, 8);
    std::memcpy(&top, bytes + 8, 2);
    return {(top >> 15) != 0, top & 0x7FFF, significand};
}

long double Native(SoftExtended v) {
    const Bits b = BitsOf(v);
    unsigned char bytes[16] = {};
    const uint16_t top = static_cast<uint16_t>((b.negative ? 0x8000 : 0) | b.biased);
    std::memcpy(bytes, &b.significand, 8);
    std::memcpy(bytes + 8, &top, 2);
    long double r = 0;
    std::memcpy(&r, bytes, sizeof r < sizeof bytes ? sizeof r : sizeof bytes);
    return r;
}

// A native result outside the normal range (infinite, subnormal) has no
// counterpart to compare with.
bool InNormalRange(const Bits& b) {
    return b.biased != 0x7FFF && (b.biased != 0 || b.significand == 0);
}

SoftExtended Parts(bool negative, int32_t exponent, uint64_t significand) {
    return SoftExtended::FromParts(negative, exponent, significand);
}

struct BinaryOp {
    const char* name;
    long double (*native)(long double, long double);
    SoftExtended (*soft)(SoftExtended, SoftExtended);
};

const BinaryOp Ops[] = {
    {"+", [](long double a, long double b) { return a + b; },
     [](SoftExtended a, SoftExtended b) { return a + b; }},
    {"-", [](long double a, long double b) { return a - b; },
     [](SoftExtended a, SoftExtended b) { return a - b; }},
    {"*", [](long double a, long double b) { return a * b; },
     [](SoftExtended a, SoftExtended b) { return a * b; }},
    {"/", [](long double a, long double b) { return a / b; },
     [](SoftExtended a, SoftExtended b) { return a / b; }},
};

// Compares one operation on one pair, reporting only the first few
// mismatches of a run so a broken build does not print millions of lines.
class Comparer {
  public:
    void Binary(const BinaryOp& op, SoftExtended a, SoftExtended b) {
        if (op.name[0] == '/' && b.significand == 0) {
            return;
        }
        const Bits expected = BitsOf(op.native(Native(a), Native(b)));
        if (!InNormalRange(expected)) {
            return;
        }
        ++compared_;
        const Bits got = BitsOf(op.soft(a, b));
        if (got != expected && ++failures_ <= 10) {
            ADD_FAILURE() << "(" << BitsOf(a) << ") " << op.name << " (" << BitsOf(b)
                          << ")\n  soft   " << got << "\n  native " << expected;
        }
    }

    void AllOps(SoftExtended a, SoftExtended b) {
        for (const BinaryOp& op : Ops) {
            Binary(op, a, b);
        }
    }

    void Same(const char* what, const Bits& got, const Bits& expected) {
        ++compared_;
        if (got != expected && ++failures_ <= 10) {
            ADD_FAILURE() << what << "\n  soft   " << got << "\n  native " << expected;
        }
    }

    void SameInt(const char* what, SoftExtended v, int64_t got, int64_t expected) {
        ++compared_;
        if (got != expected && ++failures_ <= 10) {
            ADD_FAILURE() << what << " of " << BitsOf(v) << ": soft " << got << ", native "
                          << expected;
        }
    }

    int64_t compared() const { return compared_; }
    int64_t failures() const { return failures_; }

  private:
    int64_t compared_ = 0;
    int64_t failures_ = 0;
};

// Operands that make rounding interesting: besides plain random significands,
// short ones (exact products and ties), runs of ones (carries that ripple to
// the top) and powers of two.
class Operands {
  public:
    explicit Operands(uint64_t seed) : rng_(seed) {}

    uint64_t Significand() {
        const uint64_t top = uint64_t{1} << 63;
        const int shape = static_cast<int>(rng_() % 8);
        const int k = static_cast<int>(rng_() % 64);
        switch (shape) {
            case 0:
                return (rng_() | top) & ~((uint64_t{1} << k) - 1);  // low k bits clear
            case 1:
                return ~uint64_t{0} << k;  // ones from the top
            case 2:
                return top | (uint64_t{1} << k);
            case 3:
                return ~uint64_t{0} ^ ((rng_() >> 1) >> k);  // a long run of leading ones
            case 4:
                return top;
            default:
                return rng_() | top;
        }
    }

    int32_t Exponent(int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(rng_() % static_cast<uint64_t>(hi - lo + 1));
    }

    bool Coin() { return (rng_() & 1) != 0; }

    SoftExtended Value(int32_t lo, int32_t hi) {
        return Parts(Coin(), Exponent(lo, hi), Significand());
    }

    // A second operand near the first in exponent, often within the 64-bit
    // window where alignment keeps every bit, and sometimes nearly equal to it.
    SoftExtended Partner(SoftExtended a) {
        const int pick = static_cast<int>(rng_() % 10);
        if (pick < 2) {
            // Nearly equal: massive cancellation under subtraction.
            const uint64_t noise = rng_() >> Exponent(1, 63);
            return Parts(Coin(), a.exponent, a.significand ^ noise);
        }
        const int32_t gap = pick < 7 ? Exponent(-70, 70) : Exponent(-200, 200);
        return Parts(Coin(), a.exponent - gap, Significand());
    }

    std::mt19937_64& rng() { return rng_; }

  private:
    std::mt19937_64 rng_;
};

TEST(SoftExtended, KnownAnswersOnAnyPlatform) {
    struct Case {
        const char* what;
        SoftExtended got;
        bool negative;
        int32_t exponent;
        uint64_t significand;
    };
    const SoftExtended one = SoftExtended::FromInt(1);
    const SoftExtended three = SoftExtended::FromInt(3);
    const SoftExtended big = SoftExtended::FromInt(INT64_MAX);  // 2^63 - 1
    const SoftExtended two = SoftExtended::FromInt(2);
    const Case cases[] = {
        // 1/3 = 0.0101...: the discarded bits are 1010..., above one half.
        {"1/3", one / three, false, -2, 0xAAAAAAAAAAAAAAABull},
        {"-2/3", -two / three, true, -1, 0xAAAAAAAAAAAAAAABull},
        {"2^63 + 1", big + two, false, 63, 0x8000000000000001ull},
        // 2^64 + 1 and 2^64 + 3 are ties at 64 bits: to the even neighbour.
        {"2^64 + 1", big + two + big + two - one, false, 64, 0x8000000000000000ull},
        {"2^64 + 3", big + two + big + two + one, false, 64, 0x8000000000000002ull},
        {"3 - 3", three - three, false, 0, 0},
        {"-3 + 3", -three + three, false, 0, 0},
        {"-0 * 3", -SoftExtended::Zero(false) * three, true, 0, 0},
        {"0.5", SoftExtended::FromDouble(0.5), false, -1, 0x8000000000000000ull},
        {"double 0.1", SoftExtended(0.1), false, -4, 0xCCCCCCCCCCCCD000ull},
        {"smallest subnormal double",
         SoftExtended::FromDouble(std::numeric_limits<double>::denorm_min()), false, -1074,
         0x8000000000000000ull},
        {"int32 min", SoftExtended(int32_t{INT32_MIN}), true, 31, 0x8000000000000000ull},
        {"int64 min", SoftExtended::FromInt(INT64_MIN), true, 63, 0x8000000000000000ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BitsOf(c.got), BitsOf(Parts(c.negative, c.exponent, c.significand))) << c.what;
    }
    EXPECT_EQ(SoftExtended(-2.75).TruncToInt(), -2);
    EXPECT_EQ(static_cast<int64_t>(SoftExtended(2.75)), 2);
    EXPECT_EQ((big + one).TruncToInt(), INT64_MIN);  // 2^63 is out of range
}

#ifdef __SIZEOF_INT128__
using U128 = soft_extended_detail::U128;

unsigned __int128 Wide(U128 v) {
    return (static_cast<unsigned __int128>(v.hi) << 64) | v.lo;
}

const uint64_t EdgeWords[] = {0,
                              1,
                              2,
                              0xFFFFFFFFull,
                              0x100000000ull,
                              0x8000000000000000ull,
                              0xFFFFFFFF00000000ull,
                              0xFFFFFFFFFFFFFFFEull,
                              0xFFFFFFFFFFFFFFFFull};

TEST(SoftExtendedWideMath, PortableMultiplyMatchesInt128) {
    std::mt19937_64 rng(11);
    std::vector<std::pair<uint64_t, uint64_t>> pairs;
    for (uint64_t a : EdgeWords) {
        for (uint64_t b : EdgeWords) {
            pairs.push_back({a, b});
        }
    }
    for (int i = 0; i < 200000; ++i) {
        const uint64_t a = rng() >> (rng() % 64);
        pairs.push_back({a, rng() >> (rng() % 64)});
    }
    for (const auto& [a, b] : pairs) {
        const unsigned __int128 expected = static_cast<unsigned __int128>(a) * b;
        ASSERT_TRUE(Wide(soft_extended_detail::MulPortable(a, b)) == expected) << a << " * " << b;
    }
}

TEST(SoftExtendedWideMath, PortableDivideMatchesInt128) {
    std::mt19937_64 rng(12);
    struct Case {
        U128 n;
        uint64_t d;
    };
    std::vector<Case> cases = {
        {{0, 0}, 1},
        {{0, ~uint64_t{0}}, 1},
        {{~uint64_t{0} - 1, ~uint64_t{0}}, ~uint64_t{0}},  // largest quotient
        {{0x7FFFFFFFFFFFFFFFull, ~uint64_t{0}}, 0x8000000000000000ull},
        {{1, 0}, 2},
        {{0xFFFFFFFFull, 0}, 0x100000000ull},
    };
    for (int i = 0; i < 200000; ++i) {
        const uint64_t d = (rng() >> (rng() % 64)) | 1;
        cases.push_back({{rng() % d, rng()}, d});  // high part below the divisor
        cases.push_back({{d - 1, ~uint64_t{0}}, d});
    }
    for (const Case& c : cases) {
        uint64_t remainder = 0;
        const uint64_t q = soft_extended_detail::DivPortable(c.n, c.d, remainder);
        const unsigned __int128 n = Wide(c.n);
        ASSERT_TRUE(q == n / c.d && remainder == n % c.d)
            << c.n.hi << ":" << c.n.lo << " / " << c.d;
    }
}

// The alignment shift of addition: bits shifted out must leave bit 0 set.
TEST(SoftExtendedWideMath, StickyShiftKeepsTheLostBitsInBitZero) {
    std::mt19937_64 rng(18);
    for (int i = 0; i < 20000; ++i) {
        const U128 v{rng() >> (rng() % 64), i % 3 == 0 ? 0 : rng() >> (rng() % 64)};
        for (uint32_t n = 0; n <= 130; ++n) {
            const unsigned __int128 w = Wide(v);
            const unsigned __int128 expected =
                n >= 128 ? (w != 0)
                         : (w >> n) | ((w & ((static_cast<unsigned __int128>(1) << n) - 1)) != 0);
            ASSERT_TRUE(Wide(soft_extended_detail::ShiftRightSticky(v, n)) == expected)
                << v.hi << ":" << v.lo << " >> " << n;
        }
    }
}
#endif

TEST(SoftExtendedVsX87, RandomOperandsAllFourOperations) {
    REQUIRE_X87();
    Operands gen(20240501);
    Comparer check;
    for (int i = 0; i < 1000000; ++i) {
        const SoftExtended a = gen.Value(-8000, 8000);
        check.AllOps(a, gen.Partner(a));
        check.AllOps(a, gen.Value(-8000, 8000));
    }
    EXPECT_EQ(check.failures(), 0);
    EXPECT_GT(check.compared(), 7000000);
}

// Every pairing of significands chosen to sit on rounding edges, at every
// alignment from equal exponents to far beyond the 64-bit window, in all four
// sign combinations.
TEST(SoftExtendedVsX87, EdgeSignificandsAtEveryGap) {
    REQUIRE_X87();
    std::mt19937_64 rng(7);
    const uint64_t top = uint64_t{1} << 63;
    const uint64_t sigs[] = {top,
                             top + 1,
                             top + 2,
                             ~uint64_t{0},
                             ~uint64_t{0} - 1,
                             top | (top >> 1),
                             (rng() | top) & ~uint64_t{1},
                             rng() | top | 1};
    Comparer check;
    for (uint64_t sa : sigs) {
        for (uint64_t sb : sigs) {
            for (int gap = -140; gap <= 140; ++gap) {
                for (int signs = 0; signs < 4; ++signs) {
                    check.AllOps(Parts(signs & 1, 10, sa), Parts(signs & 2, 10 - gap, sb));
                }
            }
            for (int gap : {1000, 16000}) {
                check.AllOps(Parts(false, 8000, sa), Parts(true, 8000 - gap, sb));
            }
        }
    }
    EXPECT_EQ(check.failures(), 0);
}

// a + b where b is exactly half a unit in a's last place, a little more or a
// little less, or three halves: ties go to the even neighbour, and an odd
// all-ones significand rounds up and carries into the exponent.
TEST(SoftExtendedVsX87, AdditionTiesAndCarries) {
    REQUIRE_X87();
    std::mt19937_64 rng(8);
    const uint64_t top = uint64_t{1} << 63;
    Comparer check;
    for (int i = 0; i < 20000; ++i) {
        const uint64_t raw = rng() | top;
        for (uint64_t sa : {raw & ~uint64_t{1}, raw | 1, ~uint64_t{0}, ~uint64_t{0} - 1, top}) {
            const int32_t e = static_cast<int32_t>(rng() % 200) - 100;
            const SoftExtended a = Parts(rng() & 1, e, sa);
            const SoftExtended halves[] = {
                Parts(a.negative, e - 64, top),               // exactly half
                Parts(a.negative, e - 64, top + 1),           // just above half
                Parts(a.negative, e - 65, ~uint64_t{0}),      // just below half
                Parts(a.negative, e - 63, top | (top >> 1)),  // three halves
                Parts(a.negative, e - 63, top),               // one unit
            };
            for (const SoftExtended& b : halves) {
                check.Binary(Ops[0], a, b);
                check.Binary(Ops[1], a, b);  // a - (same sign) = |a| - half
                check.Binary(Ops[0], a, -b);
            }
        }
    }
    EXPECT_EQ(check.failures(), 0);
}

TEST(SoftExtendedVsX87, CancellationAndSignedZeros) {
    REQUIRE_X87();
    Operands gen(9);
    Comparer check;
    const SoftExtended zeros[] = {SoftExtended::Zero(false), SoftExtended::Zero(true)};
    for (int i = 0; i < 100000; ++i) {
        const SoftExtended a = gen.Value(-300, 300);
        check.AllOps(a, a);   // a - a is +0, for either sign of a
        check.AllOps(a, -a);  // a + -a likewise
        // Differ only in the last few bits, or a power of two against the
        // largest value below it.
        check.AllOps(a, SoftExtended::FromParts(a.negative, a.exponent, a.significand ^ (i % 7)));
        check.AllOps(Parts(a.negative, a.exponent, uint64_t{1} << 63),
                     Parts(a.negative, a.exponent - 1, ~uint64_t{0} << (i % 3)));
        for (const SoftExtended& z : zeros) {
            check.AllOps(a, z);
            check.AllOps(z, a);
        }
    }
    for (const SoftExtended& x : zeros) {
        for (const SoftExtended& y : zeros) {
            check.Binary(Ops[0], x, y);
            check.Binary(Ops[1], x, y);
            check.Binary(Ops[2], x, y);
        }
        check.Same("negation of zero", BitsOf(-x), BitsOf(-Native(x)));
    }
    EXPECT_EQ(check.failures(), 0);
}

// Products of short odd significands whose lengths add to 65 or 66 bits: the
// exact product then has one or two bits beyond the 64 kept, so many products
// are exact ties. Quotients of such products by a factor are exact; a unit
// more or less makes them inexact by the smallest amount.
TEST(SoftExtendedVsX87, ShortSignificandProductsAndExactQuotients) {
    REQUIRE_X87();
    std::mt19937_64 rng(10);
    Comparer check;
    auto odd_of_length = [&](int bits) {
        const uint64_t high = uint64_t{1} << (bits - 1);
        return (rng() & (high - 1)) | high | 1;
    };
    auto normalised = [](bool negative, uint64_t v) {
        const int shift = std::countl_zero(v);
        return Parts(negative, 63 - shift, v << shift);
    };
    for (int i = 0; i < 300000; ++i) {
        const int la = 2 + static_cast<int>(rng() % 62);
        const int lb = 65 - la + static_cast<int>(rng() % 2);
        if (lb < 2 || lb > 63) {
            continue;
        }
        const SoftExtended a = normalised(rng() & 1, odd_of_length(la));
        const SoftExtended b = normalised(rng() & 1, odd_of_length(lb));
        check.Binary(Ops[2], a, b);

        // m * k fitting in 64 bits: (m k) / m = k exactly, then off by one unit.
        const int lm = 2 + static_cast<int>(rng() % 31);
        const uint64_t m = odd_of_length(lm);
        const uint64_t k = odd_of_length(64 - lm);
        const uint64_t mk = m * k;
        if (mk / m != k) {
            continue;
        }
        for (uint64_t n : {mk, mk - 1, mk + 1}) {
            if (n != 0) {
                check.Binary(Ops[3], normalised(false, n), normalised(rng() & 1, m));
                check.Binary(Ops[3], normalised(true, n), normalised(false, k));
            }
        }
    }
    // Small integer quotients, exact and recurring, and quotients near one.
    for (int p = -300; p <= 300; ++p) {
        for (int q = -300; q <= 300; ++q) {
            if (q != 0) {
                check.Binary(Ops[3], SoftExtended::FromInt(p), SoftExtended::FromInt(q));
            }
        }
    }
    for (int i = 0; i < 100000; ++i) {
        const uint64_t d = rng() | (uint64_t{1} << 63);
        const SoftExtended b = Parts(false, 0, d);
        for (uint64_t n : {d - 1, d - 2, d + 1, d - (rng() % 1000), ~uint64_t{0}}) {
            if ((n >> 63) != 0) {
                check.Binary(Ops[3], Parts(false, 0, n), b);
                check.Binary(Ops[3], b, Parts(false, 0, n));
            }
        }
    }
    EXPECT_EQ(check.failures(), 0);
}

// Products just below 2^127: most have a doubled high half of all ones, and
// about half of those round up and carry out of the significand into the
// exponent.
#ifdef __SIZEOF_INT128__
TEST(SoftExtendedVsX87, ProductsThatCarryOutOfTheSignificand) {
    REQUIRE_X87();
    std::mt19937_64 rng(13);
    Comparer check;
    const unsigned __int128 below = (static_cast<unsigned __int128>(1) << 127) - 1;
    int carries = 0;
    for (int i = 0; i < 200000; ++i) {
        const uint64_t a = rng() | (uint64_t{1} << 63);
        const uint64_t b = static_cast<uint64_t>(below / a);
        if ((b >> 63) == 0) {
            continue;
        }
        const SoftExtended x = Parts(rng() & 1, 0, a), y = Parts(rng() & 1, 0, b);
        check.Binary(Ops[2], x, y);
        carries += (x * y).exponent == 1;  // rounded up to 2 from just below
    }
    EXPECT_EQ(check.failures(), 0);
    EXPECT_GT(carries, 20000);
}
#endif

TEST(SoftExtendedVsX87, ConversionFromDouble) {
    REQUIRE_X87();
    std::mt19937_64 rng(14);
    Comparer check;
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.1,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::min() * (1 - DBL_EPSILON),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max()};
    for (int i = 0; i < 1000000; ++i) {
        const double d = std::bit_cast<double>(rng());
        if (std::isfinite(d)) {
            values.push_back(d);
        }
    }
    for (double d : values) {
        check.Same("FromDouble", BitsOf(SoftExtended::FromDouble(d)),
                   BitsOf(static_cast<long double>(d)));
        check.Same("constructor from double", BitsOf(SoftExtended(d)),
                   BitsOf(static_cast<long double>(d)));
    }
    EXPECT_EQ(check.failures(), 0);
}

TEST(SoftExtendedVsX87, ConversionFromInt) {
    REQUIRE_X87();
    std::mt19937_64 rng(15);
    Comparer check;
    std::vector<int64_t> values = {0,         1,         -1,        INT32_MIN,
                                   INT32_MAX, INT64_MIN, INT64_MAX, INT64_MIN + 1};
    for (int shift = 0; shift < 63; ++shift) {
        const int64_t p = int64_t{1} << shift;
        for (int64_t v : {p, p - 1, p + 1, -p, -p + 1, -p - 1}) {
            values.push_back(v);
        }
    }
    for (int i = 0; i < 1000000; ++i) {
        values.push_back(static_cast<int64_t>(rng()) >> (rng() % 64));
    }
    for (int64_t v : values) {
        check.Same("FromInt", BitsOf(SoftExtended::FromInt(v)),
                   BitsOf(static_cast<long double>(v)));
    }
    for (int32_t v : {INT32_MIN, -32768, -1, 0, 1, 32767, INT32_MAX}) {
        check.Same("constructor from int32", BitsOf(SoftExtended(v)),
                   BitsOf(static_cast<long double>(v)));
    }
    EXPECT_EQ(check.failures(), 0);
}

// Truncation toward zero of values just below and above integers, of both
// signs, across the whole int64 range.
TEST(SoftExtendedVsX87, TruncationTowardZero) {
    REQUIRE_X87();
    Operands gen(16);
    Comparer check;
    std::vector<SoftExtended> values = {
        SoftExtended::Zero(false),      SoftExtended::Zero(true),
        SoftExtended::FromDouble(0.5),  SoftExtended::FromDouble(-0.5),
        Parts(false, -1, ~uint64_t{0}),                                      // just below 1
        Parts(true, -1, ~uint64_t{0}),  Parts(false, 62, ~uint64_t{0}),      // 2^63 - 1
        Parts(true, 62, ~uint64_t{0}),  Parts(true, 63, uint64_t{1} << 63),  // -2^63
    };
    for (int i = 0; i < 500000; ++i) {
        values.push_back(gen.Value(-3, 62));
        const int64_t n = static_cast<int64_t>(gen.rng()() >> (gen.rng()() % 63 + 1));
        const SoftExtended v = SoftExtended::FromInt(gen.Coin() ? n : -n);
        if (v.significand != 0) {
            values.push_back(v);
            // The neighbours one unit in the last place away, where they keep
            // the exponent.
            if (v.significand != ~uint64_t{0}) {
                values.push_back(Parts(v.negative, v.exponent, v.significand + 1));
            }
            if (v.significand != uint64_t{1} << 63) {
                values.push_back(Parts(v.negative, v.exponent, v.significand - 1));
            }
        }
    }
    for (const SoftExtended& v : values) {
        check.SameInt("TruncToInt", v, v.TruncToInt(), static_cast<int64_t>(Native(v)));
    }
    EXPECT_EQ(check.failures(), 0);
}

TEST(SoftExtendedVsX87, LongDoubleExchangeRoundTrips) {
    REQUIRE_X87();
#if LDBL_MANT_DIG == 64
    Operands gen(17);
    for (int i = 0; i < 100000; ++i) {
        const SoftExtended v = i == 0 ? SoftExtended::Zero(true) : gen.Value(-16000, 16000);
        ASSERT_EQ(BitsOf(v.ToLongDouble()), BitsOf(v));
        ASSERT_EQ(BitsOf(SoftExtended::FromLongDouble(Native(v))), BitsOf(v));
    }
#endif
}

}  // namespace
