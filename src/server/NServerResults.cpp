/*
 * Sorts out what the server returns for a job: errors, and the WARNINGS and HINTS blocks of a good
 * result. CheckJobResult reads the result as UTF-8 bytes and offers it to TryParseServerError. For
 * a TASK batch it then walks the sub-tasks and sub-results together in MatchTaskResults, pruning
 * the sub-tasks that completed. StripWarningsAndHints loads the text or bytes as a DOM element,
 * gathers the block texts through Collect and JoinNumbered, and removes the blocks. The Process
 * functions show those texts through ShowResultMessages and hand back the document.
 */
#include "server/NServerResults.h"

#include "errors/ENError.h"
#include "platform/PlatformErrors.h"
#include "server/MessageDialogs.h"
#include "server/NServerErrorIntf.h"
#include "server/NServerJob.h"
#include "support/NXmlUtils.h"
#include "support/XmlUtils.h"

namespace server {

namespace {

// Non-elements and ignore_exception children are passed over on both sides, so sub-tasks and
// sub-results pair up by position among the remaining elements.
bool Skipped(const support::XmlNode& node)
{
    return !node.IsElement() || node.NodeName() == QStringLiteral("ignore_exception");
}

// Pairs the sub-tasks with their results; the error of the first failed one.
INServerErrorPtr MatchTaskResults(const support::XmlNode& task, const support::XmlNode& result)
{
    // i walks the task's sub-tasks and j the result's sub-results, one step each per round.
    support::XmlNode i = task.FirstChild();
    support::XmlNode j = result.FirstChild();
    for (;;) {
        while (i && Skipped(i))
            i = i.NextSibling();
        while (j && Skipped(j))
            j = j.NextSibling();
        // When either side runs out, no sub-result failed; any completed sub-tasks passed so far
        // have already been removed.
        if (!i || !j)
            return nullptr;
        // A value of "true" removes the sub-task and "false" ends the walk; any other value, or
        // none, keeps the sub-task. Example: results true, true, false for tasks A, B, C remove A
        // and B and return C's error.
        const QString completed = j.Attribute(QStringLiteral("completed"));
        if (completed == QStringLiteral("false")) {
            support::XmlNode errStr;
            // A failed sub-result without an errStr child raises errors::EVariantError instead of
            // returning.
            if (!support::FindChildNode(j, QStringLiteral("errStr"), errStr))
                throw errors::EVariantError(
                    QStringLiteral("Could not convert variant of type (Null) into type (String)"));
            // The "error:" prefix makes the CDATA read as an error text; whatever
            // TryParseServerError gives, null included, ends the walk.
            return TryParseServerError(QStringLiteral("error:") + support::GetCDataText(errStr));
        }
        if (completed == QStringLiteral("true")) {
            // The sibling is taken before RemoveChild, which detaches i from the chain.
            const support::XmlNode next = i.NextSibling();
            task.RemoveChild(i);
            i = next;
        } else {
            i = i.NextSibling();
        }
        j = j.NextSibling();
    }
}

// ["a","b"] gives "1. a\r\n2. b\r\n", ["a"] gives "a\r\n", and no items give an empty string,
// which ShowAndKeepDocument takes as nothing to show.
QString JoinNumbered(const QStringList& items)
{
    QString result;
    for (qsizetype k = 0; k < items.size(); ++k) {
        if (items.size() > 1)
            result += QString::number(k + 1) + QStringLiteral(". ");
        result += items[k] + QStringLiteral("\r\n");
    }
    return result;
}

void Collect(const support::XmlNode& block, QStringList& into)
{
    // Each child node's text is added once; duplicates across blocks and elements are dropped, and
    // the first order is kept.
    for (const support::XmlNode& node : block.ChildNodes()) {
        const QString text = node.Text();
        if (!into.contains(text))
            into.append(text);
    }
}

// The next sibling that is an element (other nodes between sub-results are
// passed over).
support::XmlNode NextElement(const support::XmlNode& element)
{
    support::XmlNode next = element.NextSibling();
    while (next && !next.IsElement())
        next = next.NextSibling();
    return next;
}

} // namespace

INServerErrorPtr CheckJobResult(const INServerJobPtr& job)
{
    // An error text never starts with '<': a result that does is a
    // document, read as the bytes it came as.
    const QByteArray utf8 = job->GetResultUtf8();
    // On a match the result is cleared, so the error is the job's only outcome.
    if (!utf8.startsWith('<')) {
        if (INServerErrorPtr error = TryParseServerError(QString::fromUtf8(utf8))) {
            job->SetResultData({});
            return error;
        }
    }
    const support::XmlNode task = job->GetTaskDoc();
    // Only a root named exactly TASK is matched; MatchTaskResults removes completed sub-tasks from
    // the node GetTaskDoc returned.
    if (task.NodeName() == QStringLiteral("TASK")) {
        const support::XmlNode result = support::LoadXMLRoot(QString::fromUtf8(utf8));
        if (INServerErrorPtr failure = MatchTaskResults(task, result)) {
            // The result becomes the text of the parsed result document.
            job->SetResultData(result.Xml());
            return failure;
        }
    }
    return nullptr;
}

namespace {

TStrippedResult StripElement(support::XmlNode element)
{
    TStrippedResult out;
    // The document is taken before element moves to the sub-results, so the caller gets the whole
    // document.
    out.Document = element.OwnerDocument();
    if (element.NodeName().compare(QStringLiteral("TASK"), Qt::CaseInsensitive) == 0)
        element = support::FirstChildElement(element);
    QStringList warnings, hints;
    // For a TASK root this walks every sub-result element; otherwise the root's element siblings.
    for (; element; element = NextElement(element)) {
        support::XmlNode warningBlock, hintBlock;
        for (const support::XmlNode& child : support::ChildElements(element)) {
            if (child.NodeName().compare(QStringLiteral("WARNINGS"), Qt::CaseInsensitive) == 0) {
                Collect(child, warnings);
                warningBlock = child;
            } else if (child.NodeName().compare(QStringLiteral("HINTS"), Qt::CaseInsensitive) == 0) {
                Collect(child, hints);
                hintBlock = child;
            }
        }
        // The removals wait until the child loop ends, so the walk over ChildElements is not
        // disturbed.
        if (warningBlock)
            element.RemoveChild(warningBlock);
        if (hintBlock)
            element.RemoveChild(hintBlock);
    }
    out.Warnings = JoinNumbered(warnings);
    out.Hints = JoinNumbered(hints);
    return out;
}

TStrippedResult EmptyResult()
{
    TStrippedResult out;
    out.Document = support::XmlNode::NewDocument();
    return out;
}

support::XmlNode ShowAndKeepDocument(const TStrippedResult& stripped)
{
    if (!stripped.Warnings.isEmpty() || !stripped.Hints.isEmpty())
        ShowResultMessages(stripped.Warnings, stripped.Hints);
    return stripped.Document;
}

} // namespace

TStrippedResult StripWarningsAndHints(const QString& text)
{
    // Empty text gives a new empty document and no messages, not a parse failure.
    return text.isEmpty() ? EmptyResult() : StripElement(support::LoadDOMElement(text, true));
}

TStrippedResult StripWarningsAndHintsUtf8(const QByteArray& utf8)
{
    return utf8.isEmpty() ? EmptyResult() : StripElement(support::LoadDOMElementUtf8(utf8, true));
}

void ShowResultMessages(const QString& warnings, const QString& hints)
{
    // Warnings are shown before hints, each only when it has text.
    if (!warnings.isEmpty())
        MessageDialogs().ShowDlg(TMsgDlgType::mtWarning, warnings, {}, mbOK, false);
    if (!hints.isEmpty())
        MessageDialogs().ShowDlg(TMsgDlgType::mtInformation, hints, {}, mbOK, false);
}

support::XmlNode ProcessResultDocument(const QString& text) { return ShowAndKeepDocument(StripWarningsAndHints(text)); }

support::XmlNode ProcessResultDocumentUtf8(const QByteArray& utf8)
{
    return ShowAndKeepDocument(StripWarningsAndHintsUtf8(utf8));
}

// Empty when the document has no root, as for empty text.
QString ProcessResultText(const QString& text)
{
    const support::XmlNode document = ProcessResultDocument(text);
    support::XmlNode root;
    if (!support::FindRootNode(document, root))
        return {};
    return root.Xml();
}

QString ErrorMessageText(const std::exception& error)
{
    // An ENError is tested first and gives its Msg; otherwise the Exception message, and as a last
    // resort what() read as UTF-8.
    if (auto* e = dynamic_cast<const errors::ENError*>(&error))
        return e->Msg();
    if (auto* e = dynamic_cast<const errors::Exception*>(&error))
        return e->Message();
    return QString::fromUtf8(error.what());
}

} // namespace server
