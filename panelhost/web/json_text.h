// JSON texts for the page: a string quoted and escaped, and a small writer
// for objects and arrays, enough for the snapshot and the answers.
//
// Text from the run (panel values, log lines) may hold any bytes; what is not
// valid UTF-8 becomes U+FFFD, so that every document the page reads parses.
//
// Threads: plain values.
#ifndef PANELHOST_WEB_JSON_TEXT_H
#define PANELHOST_WEB_JSON_TEXT_H

#include <cstdint>
#include <string>

namespace panelhost::web {

// `text` as a JSON string, quotes included.
std::string jsonString(const std::string& text);

// Builds one JSON value: objects and arrays opened and closed in order,
// members by key. Commas are its business.
class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // A member's key; its value follows.
    JsonWriter& key(const std::string& name);
    JsonWriter& value(const std::string& text);
    JsonWriter& value(const char* text) { return value(std::string(text)); }
    JsonWriter& number(int64_t value);
    JsonWriter& boolean(bool flag);
    JsonWriter& null();
    // A JSON text made elsewhere, as it stands.
    JsonWriter& raw(const std::string& json);

    const std::string& text() const { return text_; }

private:
    void beforeValue();

    std::string text_;
    bool needComma_ = false;
};

}  // namespace panelhost::web

#endif
