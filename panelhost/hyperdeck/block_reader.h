// Reads the deck protocol's byte stream into message Blocks (message.h), as
// the bytes come: through the line framer, then the first line and, when it
// opens one, the block of "key: value" lines up to a blank line.
//
// Which first lines open a block depends on the side of the link:
// - Commands (what a deck reads): a first line that ends in ':' and holds
//   no other colon. "record:" does; "slot info: slot id: 1" is a whole
//   command on one line, and so is "record: name:" (an empty value).
// - Responses (what a client reads): the code decides, not the colon.
//   Codes 201 to 299 and 500 to 599 carry parameters, 200 and 1xx never
//   do, whatever the text ends with. A line that reads as a response's
//   first line ("508 transport info:") is never a parameter: inside an open
//   block it ends that block, which is delivered with the parameters it
//   had (the deck left out its blank line), and starts the next message.
//   So a deck that forgets one blank line loses no notification after it.
// Blank lines between messages are ignored.
//
// What goes wrong is reported in order among the blocks, and the reader
// carries on, so the caller decides whether to answer, drop the connection
// or ignore it. Memory stays bounded: a line by the framer's limit, a block
// by `maxParameters` lines.
#ifndef PANELHOST_HYPERDECK_BLOCK_READER_H
#define PANELHOST_HYPERDECK_BLOCK_READER_H

#include <cstddef>
#include <string_view>
#include <variant>
#include <vector>

#include "panelhost/hyperdeck/line_framer.h"
#include "panelhost/hyperdeck/message.h"

namespace panelhost {
namespace deckwire {

// Far more than any reply holds but a long clip list.
constexpr std::size_t defaultMaxParameters = 1024;

enum class ReadError {
    // A line past the framer's limit. It is dropped; so is the block it
    // was part of, up to that block's blank line.
    overlongLine,
    // A line that is no "key: value" inside a block (the blank line was
    // missing). The block is dropped and that line read again as the first
    // line of the next message, so a forgotten blank line costs one message.
    unterminatedBlock,
    // More parameter lines than the limit. The block is dropped, up to its
    // blank line.
    tooManyParameters,
};

using ReadItem = std::variant<Block, ReadError>;

// The side of the link whose messages are read (above).
enum class Framing { commands, responses };

// "NNN" or "NNN text": the first line of a response, by its form alone.
bool looksLikeResponseHead(std::string_view line);

class BlockReader {
public:
    explicit BlockReader(std::size_t maxLineLength = defaultMaxLineLength,
                         std::size_t maxParameters = defaultMaxParameters, Framing framing = Framing::commands);
    explicit BlockReader(Framing framing) : BlockReader(defaultMaxLineLength, defaultMaxParameters, framing) {}

    // Appends every block and error completed by `bytes`, in stream order.
    void feed(std::string_view bytes, std::vector<ReadItem>& items);

    // True while a message has begun and not ended (a partial line, an open
    // block): what a connection closing now would cut off.
    bool midMessage() const;
    void reset();

private:
    enum class State { idle, inBlock, skippingBlock };
    void takeLine(LineFramer::Line& line, std::vector<ReadItem>& items);
    bool opensBlock(std::string_view head) const;

    LineFramer framer_;
    std::size_t maxParameters_;
    Framing framing_;
    State state_ = State::idle;
    Block block_;
    std::vector<LineFramer::Line> lines_;  // kept between feeds for its capacity
};

}  // namespace deckwire
}  // namespace panelhost

#endif
