// What the application server gives back for a task, sorted out on the
// client: errors in a job's result (CheckJobResult), and the WARNINGS and
// HINTS blocks of a successful result, which are removed from the document
// and shown to the user (ProcessResultDocument / ProcessResultText).
//
// CheckJobResult: an error text in the job's result empties the result and
// gives the error; for a batch task (root named exactly TASK) the first
// failed sub-result gives the error, the sub-tasks that completed before it
// are removed from the task document (so sending it again repeats only the
// unfinished work) and the result becomes the result document's text.
//
// StripWarningsAndHints walks the result root (or, for a TASK root, its
// sub-results) and collects the texts of WARNINGS and HINTS children (names
// ignoring case), each text once; the texts are joined as "1. a\r\n2. b\r\n"
// (a single item without its number). ShowResultMessages shows warnings with
// a warning dialog and hints with an information dialog (button OK) through
// MessageDialogs().
//
// Failures: the XML helpers' errors for a result that does not parse.
// Main thread only.
#pragma once

#include "server/NServerError.h"
#include "support/XmlNode.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace server {

INServerErrorPtr CheckJobResult(const INServerJobPtr& job);

struct TStrippedResult {
    support::XmlNode Document; // the document node; empty document for empty text
    QString Warnings;
    QString Hints;
};

TStrippedResult StripWarningsAndHints(const QString& text);
// The same over the result's UTF-8 bytes (a large result is never turned
// into UTF-16 as a whole).
TStrippedResult StripWarningsAndHintsUtf8(const QByteArray& utf8);
support::XmlNode ProcessResultDocument(const QString& text);
support::XmlNode ProcessResultDocumentUtf8(const QByteArray& utf8);
QString ProcessResultText(const QString& text);
void ShowResultMessages(const QString& warnings, const QString& hints);

// The text of an error for a report: an ENError's Msg, another exception's
// message.
QString ErrorMessageText(const std::exception& error);

} // namespace server
