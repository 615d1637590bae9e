// TResourceDescription: the resource list the engines work from (root
// RESOURCELIST; container RESOURCE; resources RESOURCE with NAME, CAPTION,
// REQUIRED; each with ITEM holding ITEM elements whose PATH is a file mask
// relative to the client folder). Parsed once, read-only afterwards.
// Read through the node-level XML helpers, so malformed text and a missing
// container or ITEM raise their errors.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace update {

class TResourceDescription {
public:
    explicit TResourceDescription(const QString& xmlText);
    ~TResourceDescription();

    // Names of the resources whose REQUIRED is exactly "1", in document
    // order, duplicates kept. Empty without a container.
    QStringList RequiredNames() const;
    // Masks of the named resources (names compared ignoring case), in
    // document order, each once (ignoring case), empty values left out.
    QStringList Masks(const QStringList& names) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace update
