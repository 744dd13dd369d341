#include "panelhost/scenario/timeline_picture_drawing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

#include "panelhost/facility/studio_status_source.h"
#include "panelhost/scenario/duration_text.h"
#include "panelhost/scenario/scenario_text.h"
#include "panelhost/scenario/svg_text.h"
#include "panelhost/scenario/timeline_picture_axis.h"

namespace panelhost::scenario {

namespace {

// The page, in viewBox units.
constexpr double kWidth = 1000;
constexpr double kMargin = 10;
constexpr double kPlotLeft = 150;   // lane labels to the left of it
constexpr double kPlotRight = 965;  // room for the last tick's label
constexpr double kLaneHeight = 16;
constexpr double kLanePitch = 20;
constexpr double kFontSize = 11;
constexpr double kSmallFont = 10;
// About what a character of a sans-serif face takes, per unit of its size:
// a label is written on a span only when it fits at this width.
constexpr double kCharacterWidth = 0.62;
// The legend's entries follow each other at about the width they take.
constexpr double kLegendCharacterWidth = 0.55;

struct Paint {
    const char* fill;
    const char* ink;  // the text on it
};

const Paint kMissing{"#e0e0e0", "#424242"};

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string out = text;
    if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) out.resize(out.size() - 2);
    return out;
}

double textWidth(const std::string& text, double size) {
    return static_cast<double>(characterCount(text)) * size * kCharacterWidth;
}

// `text` cut to fit `room` units at `size`; "" when not even a few
// characters would.
std::string fitted(const std::string& text, double room, double size) {
    const double fits = std::floor(room / (size * kCharacterWidth));
    if (fits >= static_cast<double>(characterCount(text))) return text;
    if (fits < 4) return "";
    return cutToCharacters(text, static_cast<std::size_t>(fits));
}

std::optional<StudioStatus> studioStatusOf(const std::string& value) {
    const std::optional<int32_t> value32 = wholeNumber(value);
    return value32 ? studioStatusFromNumber(*value32) : std::nullopt;
}

std::string studioLabel(const std::string& value) {
    const std::optional<StudioStatus> status = studioStatusOf(value);
    return status ? value + " " + studioStatusName(*status) : value;
}

// The web panel's colours (panel.css): red on air and recording, as tallies
// are, green for status 0, red for a failure.
Paint studioPaint(const std::string& value) {
    const std::optional<StudioStatus> status = studioStatusOf(value);
    if (!status) return {"#fdd0a2", "#7f2704"};  // not a status the automatic knows
    switch (*status) {
        case StudioStatus::off: return {"#d9d9d9", "#252525"};
        case StudioStatus::rehearse: return {"#fee391", "#662506"};
        case StudioStatus::transmit: return {"#cf222e", "#ffffff"};
        case StudioStatus::transmitNewClip: return {"#99000d", "#ffffff"};
    }
    return kMissing;
}

Paint transportPaint(const std::string& value) {
    if (value == "record") return {"#cf222e", "#ffffff"};
    if (value == "stopped") return {"#bdbdbd", "#252525"};
    if (value == "preview") return {"#9ecae1", "#08306b"};
    if (value == "play" || value == "playloop") return {"#74c476", "#00441b"};
    if (value == "forward" || value == "rewind") return {"#bcbddc", "#3f007d"};
    return {"#fdd0a2", "#7f2704"};  // a text the automatic does not recognise
}

enum class Severity { ok, warning, fault, cleared };

Severity severityOf(const std::string& code) {
    if (code.empty()) return Severity::cleared;
    if (code == "0") return Severity::ok;
    if (code == "7") return Severity::warning;  // low record time: still recording
    const std::optional<int32_t> value = wholeNumber(code);
    return value && *value >= 1 && *value <= 8 ? Severity::fault : Severity::warning;
}

Paint statusPaint(const std::string& code) {
    switch (severityOf(code)) {
        case Severity::ok: return {"#1a7f37", "#ffffff"};
        case Severity::warning: return {"#fd8d3c", "#252525"};
        case Severity::fault: return {"#cf222e", "#ffffff"};
        case Severity::cleared: return kMissing;
    }
    return kMissing;
}

// The codes whose report is a time-out: the retries given up (2, 4), no
// transport answer (5).
const char* timeoutName(const std::string& code) {
    if (code == "2") return "retries given up, no input video";
    if (code == "4") return "retries given up";
    if (code == "5") return "no transport answer";
    return nullptr;
}

// A logged message starts with the log's stamp "dd/MM/yyyy hh:mm:ss.zzz ",
// which a span's label has no room for (the hover text keeps it).
std::string withoutLogStamp(const std::string& message) {
    static const char pattern[] = "dd/dd/dddd dd:dd:dd.ddd ";
    const std::size_t length = sizeof pattern - 1;
    if (message.size() < length) return message;
    for (std::size_t i = 0; i < length; ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(message[i])) != 0;
        if (pattern[i] == 'd' ? !digit : message[i] != pattern[i]) return message;
    }
    return message.substr(length);
}

std::string statusLabel(const TimelineStatus& status) {
    if (status.code.empty()) return "cleared";
    const std::string message = withoutLogStamp(status.message);
    return message.empty() ? status.code : status.code + " " + message;
}

std::string statusHover(const TimelineStatus& status) {
    const std::string message = status.message.empty() ? "(no message)" : status.message;
    if (status.code.empty()) return "cleared: " + message;
    return status.code + ": " + message;
}

class Drawing {
public:
    explicit Drawing(std::string& out) : out_(out) {}

    void text(double x, double y, const std::string& content, const std::string& attributes = "") {
        out_ += "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\"" + attributes + ">" + xmlEscaped(content) +
                "</text>\n";
    }
    void line(double x1, double y1, double x2, double y2, const char* stroke) {
        out_ += "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) + "\" y2=\"" +
                number(y2) + "\" stroke=\"" + stroke + "\"/>\n";
    }
    // A filled rectangle with its hover text.
    // The label where it fits whole, else `brief` where that does, else
    // the label cut.
    void span(const char* kind, double x, double y, double width, const Paint& paint, const std::string& hover,
              const std::string& label, const std::string& brief) {
        out_ += "<g class=\"" + std::string(kind) + "\"><rect x=\"" + number(x) + "\" y=\"" + number(y) +
                "\" width=\"" + number(width) + "\" height=\"" + number(kLaneHeight) + "\" fill=\"" + paint.fill +
                "\"/><title>" + xmlEscaped(hover) + "</title>";
        const double room = width - 6;
        const bool whole = textWidth(label, kSmallFont) <= room;
        const std::string shown =
            whole ? label : textWidth(brief, kSmallFont) <= room ? brief : fitted(label, room, kSmallFont);
        if (!shown.empty()) {
            out_ += "<text x=\"" + number(x + 3) + "\" y=\"" + number(y + kLaneHeight - 4) + "\" font-size=\"" +
                    number(kSmallFont) + "\" fill=\"" + paint.ink + "\">" + xmlEscaped(shown) + "</text>";
        }
        out_ += "</g>\n";
    }
    // A mark: its shape (one element without its end), the hover text.
    void mark(const char* kind, const std::string& shape, const std::string& hover) {
        out_ += "<g class=\"" + std::string(kind) + "\">" + shape + "<title>" + xmlEscaped(hover) + "</title></g>\n";
    }
    void raw(const std::string& markup) { out_ += markup; }

private:
    std::string& out_;
};

std::string circle(double x, double y, double r, const char* fill, const char* stroke) {
    return "<circle cx=\"" + number(x) + "\" cy=\"" + number(y) + "\" r=\"" + number(r) + "\" fill=\"" + fill +
           "\" stroke=\"" + stroke + "\"/>";
}

std::string square(double x, double y, double side, const char* fill) {
    return "<rect x=\"" + number(x - side / 2) + "\" y=\"" + number(y - side / 2) + "\" width=\"" + number(side) +
           "\" height=\"" + number(side) + "\" fill=\"" + fill + "\"/>";
}

std::string triangle(double x, double y, double size, const char* fill, const char* stroke) {
    const double half = size / 2;
    return "<polygon points=\"" + number(x) + "," + number(y - half) + " " + number(x + half) + "," +
           number(y + half) + " " + number(x - half) + "," + number(y + half) + "\" fill=\"" + fill +
           "\" stroke=\"" + stroke + "\"/>";
}

// A mark's shape and its short name, so that the legend draws the same.
struct MarkStyle {
    const char* kind;
    const char* fill;
    const char* stroke;
};
const MarkStyle kRecordMark{"tl-record", "#cf222e", "#67000d"};
const MarkStyle kRetryMark{"tl-retry", "#fd8d3c", "#7f2704"};
const MarkStyle kStopMark{"tl-stop", "#252525", "#000000"};
const MarkStyle kTimeoutMark{"tl-timeout", "#ffd92f", "#7f2704"};

std::string markShape(const MarkStyle& style, double x, double y) {
    if (&style == &kStopMark) return square(x, y, 9, style.fill);
    if (&style == &kTimeoutMark) return triangle(x, y, 11, style.fill, style.stroke);
    if (&style == &kRetryMark) return circle(x, y, 4, style.fill, style.stroke);
    return circle(x, y, 5, style.fill, style.stroke);
}

// One section: its lanes on an axis of its own. Lane backgrounds and grid
// lines go to `back`, drawn first; spans, marks and texts to `front`.
class SectionDrawing {
public:
    SectionDrawing(const TimelineSection& section, Drawing& back, Drawing& front)
        : section_(section),
          back_(back),
          drawing_(front),
          from_(section.fromMs),
          to_(std::max(section.toMs, section.fromMs + 1)) {}

    double xOf(int64_t ms) const {
        const double share = static_cast<double>(ms - from_) / static_cast<double>(to_ - from_);
        return kPlotLeft + std::clamp(share, 0.0, 1.0) * (kPlotRight - kPlotLeft);
    }

    std::string when(int64_t ms) const { return momentText(section_.clock, ms); }
    std::string between(int64_t fromMs, int64_t toMs, bool open) const {
        return "from " + when(fromMs) + (open ? " until now" : " to " + when(toMs)) + ", " +
               formatDuration(toMs - fromMs);
    }

    // Spans of a lane of values; `paint` and `label` of each entry.
    template <typename Entry, typename PaintOf, typename LabelOf, typename BriefOf, typename HoverOf>
    void spans(const char* kind, const std::vector<Entry>& lane, double y, PaintOf paintOf, LabelOf labelOf,
               BriefOf briefOf, HoverOf hoverOf) {
        for (std::size_t i = 0; i < lane.size(); ++i) {
            const bool last = i + 1 == lane.size();
            const int64_t begins = std::max(lane[i].ms, from_);
            const int64_t ends = last ? to_ : std::min(lane[i + 1].ms, to_);
            if (ends <= begins) continue;  // replaced at the moment it was set, or outside
            const double x = xOf(begins);
            const double width = std::max(xOf(ends) - x, 0.5);
            drawing_.span(kind, x, y, width, paintOf(lane[i]),
                          hoverOf(lane[i]) + "\n" + between(lane[i].ms, ends, last), labelOf(lane[i]),
                          briefOf(lane[i]));
        }
    }

    // Marks of a lane, each with a short label to its right where the next
    // mark leaves room for it.
    struct Mark {
        int64_t ms;
        const MarkStyle* style;
        std::string label;
        std::string hover;
    };
    void marks(const std::vector<Mark>& all, double y) {
        const double middle = y + kLaneHeight / 2;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const double x = xOf(all[i].ms);
            drawing_.mark(all[i].style->kind, markShape(*all[i].style, x, middle), all[i].hover);
            const double next = i + 1 < all.size() ? xOf(all[i + 1].ms) : kPlotRight;
            const double room = next - x - 14;
            if (!all[i].label.empty() && textWidth(all[i].label, kSmallFont) <= room) {
                drawing_.text(x + 8, y + kLaneHeight - 4, all[i].label,
                              " font-size=\"" + number(kSmallFont) + "\" fill=\"#252525\"");
            }
        }
    }

    double band(const TimelineBand& band, double y) {
        drawing_.text(kMargin, y + 12, band.composite.empty() ? "automatic" : band.composite,
                      " font-size=\"12\" font-weight=\"bold\" class=\"tl-band\"");
        y += 18;
        const char* const names[] = {"studio", "recorder", "status code", "commands", "time-outs"};
        for (int lane = 0; lane < 5; ++lane) {
            const double top = y + lane * kLanePitch;
            drawing_.text(kMargin + 8, top + kLaneHeight - 4, names[lane], " fill=\"#424242\"");
            back_.raw("<rect x=\"" + number(kPlotLeft) + "\" y=\"" + number(top) + "\" width=\"" +
                         number(kPlotRight - kPlotLeft) + "\" height=\"" + number(kLaneHeight) +
                         "\" fill=\"#f7f7f7\"/>\n");
        }
        spans("tl-studio", band.studio, y, [](const TimelineChange& c) { return studioPaint(c.value); },
              [](const TimelineChange& c) { return studioLabel(c.value); },
              [](const TimelineChange& c) { return c.value; },
              [](const TimelineChange& c) { return "studio: " + studioLabel(c.value); });
        spans("tl-transport", band.transport, y + kLanePitch,
              [](const TimelineChange& c) { return transportPaint(c.value); },
              [](const TimelineChange& c) { return c.value; }, [](const TimelineChange& c) { return c.value; },
              [](const TimelineChange& c) { return "recorder: " + c.value; });
        spans("tl-status", band.status, y + 2 * kLanePitch,
              [](const TimelineStatus& s) { return statusPaint(s.code); }, statusLabel,
              [](const TimelineStatus& s) { return s.code.empty() ? std::string("cleared") : s.code; }, statusHover);

        std::vector<Mark> commands;
        for (const TimelineCommand& sent : band.commands) {
            if (sent.kind == TimelineCommand::Kind::stop) {
                commands.push_back({sent.ms, &kStopMark, "stop", "stop command at " + when(sent.ms)});
            } else if (sent.retry == 0) {
                commands.push_back({sent.ms, &kRecordMark, "record",
                                    "record command at " + when(sent.ms) + ": clip " + sent.clip});
            } else {
                const std::string retry = "retry " + std::to_string(sent.retry);
                commands.push_back({sent.ms, &kRetryMark, retry,
                                    retry + ": record command at " + when(sent.ms) + ": clip " + sent.clip});
            }
        }
        marks(commands, y + 3 * kLanePitch);

        std::vector<Mark> timeouts;
        for (const TimelineStatus& status : band.status) {
            const char* name = timeoutName(status.code);
            if (name == nullptr || status.ms < from_) continue;
            timeouts.push_back({status.ms, &kTimeoutMark, status.code + " " + name,
                                "time-out at " + when(status.ms) + ": " + statusHover(status)});
        }
        marks(timeouts, y + 4 * kLanePitch);
        return y + 5 * kLanePitch;
    }

    // The axis under the bands, with the grid lines from `top` down to it.
    double axis(double top, double y) {
        const AxisTicks ticks = axisTicks(section_.clock, from_, to_);
        const bool millis = ticks.stepMs < 1000;
        const bool date = ticks.stepMs >= 6 * 3600 * 1000LL;
        drawing_.line(kPlotLeft, y, kPlotRight, y, "#636363");
        for (int64_t at : ticks.at) {
            const double x = xOf(at);
            back_.line(x, top, x, y, "#d9d9d9");
            drawing_.line(x, y, x, y + 4, "#636363");
            drawing_.text(x, y + 15, localTimeText(section_.clock, at, date, millis),
                          " font-size=\"" + number(kSmallFont) + "\" text-anchor=\"middle\" class=\"tl-tick\"");
            if (section_.clock.virtualTime) {
                drawing_.text(x, y + 27, runTimeText(at, millis),
                              " font-size=\"" + number(kSmallFont) +
                                  "\" text-anchor=\"middle\" fill=\"#737373\" class=\"tl-run-time\"");
            }
        }
        return y + (section_.clock.virtualTime ? 34 : 22);
    }

private:
    const TimelineSection& section_;
    Drawing& back_;
    Drawing& drawing_;
    int64_t from_;
    int64_t to_;
};

double drawSection(const TimelineSection& section, bool heading, Drawing& drawing, double y) {
    if (heading) {
        drawing.text(kMargin, y + 14, section.title, " font-size=\"13\" font-weight=\"bold\" class=\"tl-section\"");
        y += 20;
    }
    const int64_t to = std::max(section.toMs, section.fromMs + 1);
    drawing.text(kMargin, y + 11,
                 localTimeText(section.clock, section.fromMs, true, true) + " to " +
                     localTimeText(section.clock, to, true, true) + ", " + formatDuration(to - section.fromMs) +
                     (section.clock.virtualTime ? " of facility time (virtual)" : ""),
                 " fill=\"#525252\"");
    y += 18;
    if (section.bands.empty()) {
        drawing.text(kMargin, y + 12, "No automatic ran.", " fill=\"#525252\"");
        return y + 24;
    }
    std::string back;
    std::string front;
    Drawing onBack(back);
    Drawing onFront(front);
    SectionDrawing lanes(section, onBack, onFront);
    const double top = y;
    for (const TimelineBand& band : section.bands) y = lanes.band(band, y) + 4;
    y = lanes.axis(top, y);
    drawing.raw(back);
    drawing.raw(front);
    return y + 10;
}

double legendWidth(const std::string& label) {
    return static_cast<double>(characterCount(label)) * kSmallFont * kLegendCharacterWidth;
}

double legend(Drawing& drawing, double y) {
    auto row = [&](const char* name, const std::vector<std::pair<std::string, Paint>>& swatches) {
        drawing.text(kMargin, y + 11, name, " fill=\"#424242\"");
        double x = kPlotLeft;
        for (const auto& [label, paint] : swatches) {
            drawing.raw("<rect x=\"" + number(x) + "\" y=\"" + number(y + 2) + "\" width=\"14\" height=\"10\" fill=\"" +
                        paint.fill + "\"/>\n");
            drawing.text(x + 18, y + 11, label, " font-size=\"" + number(kSmallFont) + "\"");
            x += 18 + legendWidth(label) + 16;
        }
        y += 16;
    };
    drawing.text(kMargin, y + 12, "Legend (hover over a span or a mark for its details)",
                 " font-weight=\"bold\" fill=\"#424242\"");
    y += 18;
    row("studio", {{"0 off", studioPaint("0")},
                   {"1 rehearse", studioPaint("1")},
                   {"2 transmit", studioPaint("2")},
                   {"3 transmit, new clip", studioPaint("3")},
                   {"other", studioPaint("x")}});
    row("recorder", {{"record", transportPaint("record")},
                     {"stopped", transportPaint("stopped")},
                     {"preview", transportPaint("preview")},
                     {"play", transportPaint("play")},
                     {"forward, rewind", transportPaint("forward")},
                     {"other", transportPaint("")}});
    row("status code", {{"0 ok", statusPaint("0")},
                        {"7 warning", statusPaint("7")},
                        {"1-6, 8 fault", statusPaint("1")},
                        {"cleared", statusPaint("")}});
    drawing.text(kMargin, y + 11, "marks", " fill=\"#424242\"");
    double x = kPlotLeft;
    for (const auto& [style, label] : std::vector<std::pair<const MarkStyle*, std::string>>{
             {&kRecordMark, "record command"},
             {&kRetryMark, "retry (the record command again)"},
             {&kStopMark, "stop command"},
             {&kTimeoutMark, "time-out (status 2, 4 or 5)"}}) {
        drawing.raw(markShape(*style, x + 7, y + 7) + "\n");
        drawing.text(x + 18, y + 11, label, " font-size=\"" + number(kSmallFont) + "\"");
        x += 18 + legendWidth(label) + 16;
    }
    return y + 20;
}

}  // namespace

std::string drawTimelineSvg(const std::string& title, const std::vector<TimelineSection>& sections) {
    std::string body;
    Drawing drawing(body);
    double y = kMargin;
    drawing.text(kMargin, y + 16, title, " font-size=\"16\" font-weight=\"bold\" class=\"tl-title\"");
    y += 26;
    for (const TimelineSection& section : sections) {
        y = drawSection(section, sections.size() > 1 || section.title != title, drawing, y);
    }
    if (sections.empty()) {
        drawing.text(kMargin, y + 12, "Nothing ran.", " fill=\"#525252\"");
        y += 24;
    }
    y = legend(drawing, y + 4);
    const std::string height = number(std::ceil(y + kMargin));
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + number(kWidth) + " " + height +
                      "\" width=\"" + number(kWidth) + "\" height=\"" + height +
                      "\" font-family=\"sans-serif\" font-size=\"" + number(kFontSize) + "\" role=\"img\">\n";
    svg += "<title>" + xmlEscaped(title) + "</title>\n";
    svg += "<desc>Each automatic's studio status, its recorder's transport state, the status codes it reported, "
           "the record and stop commands it sent, its retries and time-outs, on a time axis.</desc>\n";
    svg += "<rect width=\"" + number(kWidth) + "\" height=\"" + height + "\" fill=\"#ffffff\"/>\n";
    svg += body;
    svg += "</svg>\n";
    return svg;
}

}  // namespace panelhost::scenario
