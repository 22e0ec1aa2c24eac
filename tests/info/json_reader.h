// A small JSON reader for the tests: enough to read tavorin-info's output back and name its keys.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavorin::test {

// One parsed JSON value. kind says which member carries it: flag for Bool, number for Number, text
// for String, items for Array, and fields with order for Object. The members that don't belong to
// that kind keep their defaults.
struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool flag = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> fields;
    // fields is a std::map and so sorted by name. This vector keeps the written order, which
    // undocumentedFields compares against its lists, so a reordered field counts as a difference.
    std::vector<std::string> order;  // field names as written

    // Unlike std::map::operator[], a missing name throws instead of inserting, so a lookup of an
    // absent key in a const tree cannot pass unnoticed.
    const Json& operator[](const std::string& name) const {
        auto it = fields.find(name);
        if (it == fields.end()) throw std::runtime_error("no field " + name);
        return it->second;
    }
    bool isNull() const { return kind == Null; }
};

// Recursive-descent parser in which at_ is the one cursor every helper advances. s_ is a
// reference, so the text must outlive the reader, as it does inside parseJson.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : s_(text) {}
    // The one value the text holds; throws on anything else, trailing text included.
    Json document() {
        Json v = value();
        // Whitespace after the value is allowed and only other characters fail. For "1 x" the
        // value ends at offset 1, blanks() moves to 2, and the text is 3 long, so it fails at 2.
        blanks();
        if (at_ != s_.size()) fail("text after the value");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw std::runtime_error("JSON: " + why + " at " + std::to_string(at_));
    }
    void blanks() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' ||
                                   s_[at_] == '\t'))
            ++at_;
    }
    // Matches the literal at the cursor and advances past it only on a match, so a failed try
    // leaves at_ unchanged for the next alternative in value().
    bool word(const char* w) {
        const std::string t(w);
        if (s_.compare(at_, t.size(), t) != 0) return false;
        at_ += t.size();
        return true;
    }
    // Called with at_ on the opening quote. It returns the decoded text with at_ just past the
    // closing quote.
    std::string string() {
        if (s_[at_] != '"') fail("string expected");
        ++at_;
        std::string out;
        while (at_ < s_.size() && s_[at_] != '"') {
            char c = s_[at_++];
            // JSON requires bytes below 0x20 inside strings to be escaped, so a raw one is
            // rejected.
            if (static_cast<unsigned char>(c) < 0x20) fail("raw control character");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) fail("cut escape");
            c = s_[at_++];
            switch (c) {
            case '"': case '\\': case '/': out += c; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                if (at_ + 4 > s_.size()) fail("cut escape");
                const unsigned long code = std::stoul(s_.substr(at_, 4), nullptr, 16);
                at_ += 4;
                if (code >= 0x80) fail("only ASCII escapes are read here");
                out += static_cast<char>(code);
                break;
            }
            default: fail("unknown escape");
            }
        }
        if (at_ >= s_.size()) fail("unterminated string");
        ++at_;
        return out;
    }
    // Skips leading whitespace, then chooses by the first character: brace, bracket, quote, one of
    // the three literals, and otherwise a number. On return at_ sits just past the value.
    Json value() {
        blanks();
        if (at_ >= s_.size()) fail("value expected");
        Json v;
        const char c = s_[at_];
        if (c == '{') {
            v.kind = Json::Object;
            ++at_;
            blanks();
            if (s_[at_] == '}') {
                ++at_;
                return v;
            }
            for (;;) {
                blanks();
                std::string name = string();
                blanks();
                if (s_[at_++] != ':') fail("':' expected");
                // A duplicate name is rejected before its value is read, so the error offset
                // points just past the second colon.
                if (v.fields.count(name)) fail("field twice: " + name);
                v.fields[name] = value();
                // The name is recorded only after its value has parsed, which keeps order and
                // fields in step.
                v.order.push_back(name);
                blanks();
                if (s_[at_] == ',') { ++at_; continue; }
                if (s_[at_] == '}') { ++at_; return v; }
                fail("',' or '}' expected");
            }
        }
        if (c == '[') {
            v.kind = Json::Array;
            ++at_;
            blanks();
            if (s_[at_] == ']') {
                ++at_;
                return v;
            }
            for (;;) {
                v.items.push_back(value());
                blanks();
                if (s_[at_] == ',') { ++at_; continue; }
                if (s_[at_] == ']') { ++at_; return v; }
                fail("',' or ']' expected");
            }
        }
        if (c == '"') {
            v.kind = Json::String;
            v.text = string();
            return v;
        }
        if (word("null")) return v;
        if (word("true")) { v.kind = Json::Bool; v.flag = true; return v; }
        if (word("false")) { v.kind = Json::Bool; return v; }
        // std::stod reads the numeric prefix at the cursor and stores its length in used, which
        // then advances the cursor.
        std::size_t used = 0;
        v.kind = Json::Number;
        v.number = std::stod(s_.substr(at_), &used);
        if (used == 0) fail("number expected");
        at_ += used;
        return v;
    }

    const std::string& s_;
    std::size_t at_ = 0;
};

// The temporary reader borrows text only for the length of this call.
inline Json parseJson(const std::string& text) { return JsonReader(text).document(); }

// The documented fields of one demo's object and of the objects inside it.
inline const std::vector<std::string> kReportFields{
    "file", "exit", "type", "game", "reason", "protocol", "net_protocol", "map", "maps", "title",
    "folder", "extensions", "players", "spectators", "duration", "installation", "client", "run", "needs"};
inline const std::vector<std::string> kInstallationFields{"key", "name", "configured", "path"};
inline const std::vector<std::string> kRunFields{"outcome", "placed", "renamed", "created",
                                                 "removed", "patched", "enters", "command",
                                                 "messages", "restarts", "stages_in",
                                                 "stages_why"};
inline const std::vector<std::string> kPlacedFields{"path", "from", "replaces", "slot"};
inline const std::vector<std::string> kRenamedFields{"from", "to"};
inline const std::vector<std::string> kNeedFields{"what", "name", "state", "where"};

// Empty when the object holds exactly the documented fields at every level; else what differs.
inline std::string undocumentedFields(const Json& report) {
    std::string problems;
    // Compares the written field order with the list as a whole, so a missing, extra or reordered
    // field each give "has other fields". A value that isn't an object is reported on its own.
    auto check = [&](const Json& o, const std::vector<std::string>& names, const std::string& in) {
        if (o.kind != Json::Object) {
            problems += in + " is no object; ";
            return;
        }
        if (o.order != names) problems += in + " has other fields; ";
    };
    check(report, kReportFields, "report");
    // Stops at a wrong top level because the lookups below go through Json::operator[], which
    // throws for an absent field.
    if (!problems.empty()) return problems;
    // installation and client share one field list, and each is checked only when it isn't null.
    for (const char* i : {"installation", "client"})
        if (!report[i].isNull()) check(report[i], kInstallationFields, i);
    if (!report["run"].isNull()) {
        const Json& run = report["run"];
        check(run, kRunFields, "run");
        // placed and renamed are looked up only when run matched its own list, for the same reason
        // as above.
        if (problems.empty()) {
            for (const Json& p : run["placed"].items) check(p, kPlacedFields, "placed");
            for (const Json& p : run["renamed"].items) check(p, kRenamedFields, "renamed");
        }
    }
    // Each needs entry is checked separately. A needs value that isn't an array has no items and
    // adds nothing.
    for (const Json& n : report["needs"].items) check(n, kNeedFields, "need");
    return problems;
}

}  // namespace tavorin::test
