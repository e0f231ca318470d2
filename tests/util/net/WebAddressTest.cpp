// The one rule for addresses from outside: what the notices announce is
// exactly what the browser launcher opens.

#include "util/net/WebAddress.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace
{
// Each case pairs raw input with the exact address webAddressFrom must return for it. An empty
// expected address marks input that the rule refuses.
struct AddressCase
{
    const char* text;    // UTF-8
    const char* address; // what the rule makes of it; empty when refused
};

// gtest finds this overload to name a failing parameter. It prints the raw text in quotes and
// writes each newline as a backslash-n, so a case that holds a line break stays on one line of the
// log.
void PrintTo(const AddressCase& addressCase, std::ostream* out)
{
    *out << "'";
    // The loop stops at the terminating zero byte. Only '\n' is escaped, so '\r' and '\t' are
    // printed as they are.
    for (const char* c = addressCase.text; *c != 0; ++c)
        *out << (*c == '\n' ? std::string("\\n") : std::string(1, *c));
    *out << "'";
}

class WebAddressRule : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P(WebAddressRule, TrimsAndKeepsOnlyPlainHttpAndHttpsAddresses)
{
    const auto text = juce::String::fromUTF8(GetParam().text);
    const auto expected = juce::String::fromUTF8(GetParam().address);
    // Both functions are checked against the one expected value. So isWebAddress must be true
    // exactly when webAddressFrom gives a non-empty result.
    EXPECT_EQ(tarvo::webAddressFrom(text), expected);
    EXPECT_EQ(tarvo::isWebAddress(text), expected.isNotEmpty());
}

// Surrounding spaces, tabs and CR/LF are trimmed off. Everything between them is kept as given:
// the letter case of the scheme, percent escapes, '$(', and a bracketed IPv6 host with a port.
INSTANTIATE_TEST_SUITE_P(
    Accepted, WebAddressRule,
    ::testing::Values(AddressCase{"https://velquist.example/cambrel", "https://velquist.example/cambrel"},
                      AddressCase{"http://velquist.example", "http://velquist.example"},
                      AddressCase{"HTTPS://velquist.example/A", "HTTPS://velquist.example/A"},
                      AddressCase{"  https://velquist.example/news/1 \n", "https://velquist.example/news/1"},
                      AddressCase{"\thttp://velquist.example/news/?p=12&x=%20\r\n",
                                  "http://velquist.example/news/?p=12&x=%20"},
                      AddressCase{"https://velquist.example/?q=$(x)", "https://velquist.example/?q=$(x)"},
                      AddressCase{"https://[::1]:8080/a", "https://[::1]:8080/a"},
                      AddressCase{"https://velquist.example/gr%C3%B6%C3%9Fe",
                                  "https://velquist.example/gr%C3%B6%C3%9Fe"}));

// Refused inputs include: no scheme, a scheme other than http or https, an empty host, a character
// before the scheme, and any blank, newline, quote, backquote, angle bracket, backslash, '|', raw
// non-ASCII byte or the byte 0x7f. The same non-ASCII text passes only when percent-encoded.
INSTANTIATE_TEST_SUITE_P(
    Refused, WebAddressRule,
    ::testing::Values(AddressCase{"", ""}, AddressCase{"   ", ""}, AddressCase{"velquist.example", ""},
                      AddressCase{"//velquist.example", ""}, AddressCase{"javascript:alert(1)", ""},
                      AddressCase{"file:///etc/passwd", ""}, AddressCase{"ftp://velquist.example/", ""},
                      AddressCase{"https://", ""}, AddressCase{"https:///path", ""},
                      AddressCase{"https://?q", ""}, AddressCase{"-https://velquist.example", ""},
                      AddressCase{"https://velquist.example/a b", ""},
                      AddressCase{"https://velquist.example/a\nb", ""},
                      AddressCase{"https://velquist.example/\"; rm -rf ~", ""},
                      AddressCase{"https://velquist.example/`id`", ""},
                      AddressCase{"https://velquist.example/<script>", ""},
                      AddressCase{"https://velquist.example\\evil", ""},
                      // "|" would also split the list of read articles.
                      AddressCase{"https://velquist.example/news?a|b", ""},
                      AddressCase{"https://velquist.example/gr\xc3\xb6\xc3\x9f"
                                  "e",
                                  ""},
                      AddressCase{"https://velquist.example/\x7f", ""}));
} // namespace
