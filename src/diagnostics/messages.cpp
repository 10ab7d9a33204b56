/*
 * Looks up the message's table entry by id and passes it to cer, with line -1 for a fatal one.
 */
#include "diagnostics/messages.h"

#include "diagnostics/error.h"

void report(msg::Id id, long line)
{
    const msg::TMessage& m = msg::table[id];
    cer.Error(m.text, m.number, m.fatal ? -1 : line);
}
