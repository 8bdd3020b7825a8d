#include <gtest/gtest.h>

#include "LumPalNet.h"

namespace {

using LumPalNet::URI_t;
using LumPalStr::String_t;

TEST(Uri, IsTakenApart) {
    const struct {
        const char* text;
        const char* scheme;
        const char* host;
        unsigned port;
        const char* path;
    } rows[] = {
        {"https://node", "https", "node", 0, ""},
        {"https://node/", "https", "node", 0, "/"},
        {"https://node:7443/a/b", "https", "node", 7443, "/a/b"},
        {"http://localhost:1/x", "http", "localhost", 1, "/x"},
        {"http://h:65535", "http", "h", 65535, ""},
        {"http://h:00080", "http", "h", 80, ""},
        {"HTTPS://Node.Example.COM/P", "https", "Node.Example.COM", 0, "/P"},
        {"http://192.0.2.1:80/", "http", "192.0.2.1", 80, "/"},
        {"https://[::1]:7443/x", "https", "::1", 7443, "/x"},
        {"https://[2001:db8::a]", "https", "2001:db8::a", 0, ""},
        {"https://[::ffff:192.0.2.1]/", "https", "::ffff:192.0.2.1", 0, "/"},
        {"a+b-1.c://node_1/p", "a+b-1.c", "node_1", 0, "/p"},
        {"http://h/a%20b/%C3%A4;v=1,2:@&$!'()*+~", "http", "h", 0, "/a%20b/%C3%A4;v=1,2:@&$!'()*+~"},
    };
    for (const auto& row : rows) {
        const URI_t uri{String_t(row.text)};
        EXPECT_EQ(uri.GetScheme(), row.scheme) << row.text;
        EXPECT_EQ(uri.GetHost(), row.host) << row.text;
        EXPECT_EQ(uri.GetPort(), row.port) << row.text;
        EXPECT_EQ(uri.GetPath(), row.path) << row.text;
        EXPECT_EQ(uri.ToString(), row.text);
        EXPECT_TRUE(uri.GetQuery().IsNull()) << row.text;
    }
}

TEST(Uri, MayHaveAQuery) {
    EXPECT_EQ(URI_t(String_t("http://h/p?wsdl")).GetQuery(), "wsdl");
    EXPECT_EQ(URI_t(String_t("http://h/p?wsdl")).GetPath(), "/p");
    EXPECT_EQ(URI_t(String_t("http://h?a/b?c")).GetQuery(), "a/b?c");
    const URI_t empty{String_t("http://h:1?")};
    EXPECT_TRUE(empty.GetQuery().IsNotNull());
    EXPECT_TRUE(empty.GetQuery().IsEmpty());
}

TEST(Uri, IsEmptyByDefault) {
    const URI_t uri;
    EXPECT_TRUE(uri.GetHost().IsEmpty());
    EXPECT_EQ(uri.GetPort(), 0u);
}

TEST(Uri, IsRefusedWhenMalformedAndTheTextIsNamed) {
    const String_t rows[] = {
        "",
        String_t::Null(),
        "node",
        "node:7443",
        "/path",
        "//node/path",
        "http:/node",
        "http:node",
        "://node",
        "1http://node",
        "ht tp://node",
        "ht_tp://node",
        "http://",
        "http:///path",
        "http://:80/",
        "http://user@node/",
        "http://user:secret@node/",
        "http://@node/",
        "http://node:/",
        "http://node:0/",
        "http://node:65536/",
        "http://node:4294967376/",
        "http://node:-1/",
        "http://node:+1/",
        "http://node:8 0/",
        "http://node:80x/",
        "http://node:80:80/",
        "http://node:000080/",
        "http://no de/",
        " http://node/",
        "http://node/ ",
        "http://node\\evil/",
        "http://node%2eevil/",
        "http://node,evil/",
        "http://node/a b",
        "http://node/a\\b",
        "http://node/a\"b",
        "http://node/<a>",
        "http://node/{a}",
        "http://node/%",
        "http://node/%2",
        "http://node/%zz",
        "http://node/a\r\nHost: evil",
        "http://node/a\tb",
        "http://node/\x7F",
        "http://node/#fragment",
        "http://node#fragment",
        "http://node?q#fragment",
        "http://node/?a b",
        "http://node/?%g0",
        "https://[::1",
        "https://[]/",
        "https://[::1]x/",
        "https://[::1]:/",
        "https://[1.2.3.4]/",
        "https://[fe80::1%25eth0]/",
        "https://[::g]/",
        "https://::1/",
        "https://node]/",
        String_t(u"http://nöde/"),
        String_t(u"http://node/ä"),
        String_t(u"http://node\0.evil/", 18),
        String_t(u"https://[::1\0]/", 15),
        String_t(u"http://node:８０/"),
    };
    for (const String_t& text : rows) {
        try {
            const URI_t uri(text);
            ADD_FAILURE() << "taken: " << text;
        } catch (const LumPalMsg::IllegalArgumentError_t& e) {
            const String_t said = e.GetMessageList().Format(LumPalMsg::BareText);
            EXPECT_NE(said.Find("'" + text + "'"), LumPalStr::NotFound) << said;
        }
    }
}

}  // namespace
