// Reads the deck protocol's byte stream into message Blocks (message.h), as
// the bytes come: through the line framer, then the first line and, when it
// opens one, the block of "key: value" lines up to a blank line.
//
// A first line opens a block when it ends in ':' and holds no other colon:
// "208 transport info:" and "record:" do; "slot info: slot id: 1" is a whole
// command on one line, and so is "record: name:" (an empty value).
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

class BlockReader {
public:
    explicit BlockReader(std::size_t maxLineLength = defaultMaxLineLength,
                         std::size_t maxParameters = defaultMaxParameters);

    // Appends every block and error completed by `bytes`, in stream order.
    void feed(std::string_view bytes, std::vector<ReadItem>& items);

    // True while a message has begun and not ended (a partial line, an open
    // block): what a connection closing now would cut off.
    bool midMessage() const;
    void reset();

private:
    enum class State { idle, inBlock, skippingBlock };
    void takeLine(LineFramer::Line& line, std::vector<ReadItem>& items);

    LineFramer framer_;
    std::size_t maxParameters_;
    State state_ = State::idle;
    Block block_;
    std::vector<LineFramer::Line> lines_;  // kept between feeds for its capacity
};

}  // namespace deckwire
}  // namespace panelhost

#endif
