/*
 * Trusts a CA through Qt's default TLS configuration, saved in the state before any change and
 * reinstated whole by the destructor.
 */
#include "testkit/ScopedTrustedCa.h"

#include <QSslConfiguration>
#include <gtest/gtest.h>

namespace testkit {

struct TScopedTrustedCa::TState {
    const QSslConfiguration Saved = QSslConfiguration::defaultConfiguration();
};

TScopedTrustedCa::TScopedTrustedCa(const QString& caFile) : FState(std::make_unique<TState>())
{
    QSslConfiguration trusting = FState->Saved;
    // A file with no certificate fails the running test without stopping it.
    EXPECT_TRUE(trusting.addCaCertificates(caFile)) << "no CA in " << caFile.toStdString();
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TScopedTrustedCa::~TScopedTrustedCa() { QSslConfiguration::setDefaultConfiguration(FState->Saved); }

} // namespace testkit
