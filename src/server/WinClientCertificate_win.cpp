#include "server/WinClientCertificate_win.h"

#include "server/PemToPkcs12.h"
#include "server/WinHttpCodes.h"

#include <QFile>
#include <QFileInfo>

#include <windows.h>
#include <wincrypt.h>
#include <ncrypt.h>

#include <vector>

namespace server {

namespace {

// A certificate file is small; a larger one is no certificate.
constexpr qint64 MaxCertificateFileBytes = 1 << 20;
// The key-provider record of a certificate is a few hundred bytes.
constexpr DWORD MaxKeyProvInfoBytes = 64 * 1024;

[[noreturn]] void RaiseCertNeeded(const QString& message)
{
    RaiseWinHttpError(message, WinHttpErrClientAuthCertNeeded);
}

QString SystemText(DWORD error)
{
    // An import that refuses a key (wine's takes no EC key) may set no error.
    if (error == ERROR_SUCCESS)
        return QStringLiteral("the system gives no reason");
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                              | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text = length > 0 && buffer ? QString::fromWCharArray(buffer, int(length)).trimmed() : QString();
    if (buffer)
        ::LocalFree(buffer);
    return text.isEmpty() ? QStringLiteral("error %1").arg(error)
                          : QStringLiteral("%1 (error %2)").arg(text).arg(error);
}

bool HasPrivateKey(PCCERT_CONTEXT context)
{
    DWORD size = 0;
    return ::CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)
        || ::CertGetCertificateContextProperty(context, CERT_KEY_CONTEXT_PROP_ID, nullptr, &size);
}

} // namespace

// The key is CNG's or CryptoAPI's, as the import chose.
void DeleteImportedKey(const void* certificateContext)
{
    const auto context = static_cast<PCCERT_CONTEXT>(certificateContext);
    DWORD size = 0;
    if (!::CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size) || size == 0
        || size > MaxKeyProvInfoBytes)
        return;
    std::vector<BYTE> buffer(size);
    if (!::CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size))
        return;
    const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
    if (!info->pwszContainerName)
        return;
    if (info->dwProvType == 0) {
        NCRYPT_PROV_HANDLE provider = 0;
        if (::NCryptOpenStorageProvider(&provider, info->pwszProvName, 0) != ERROR_SUCCESS)
            return;
        NCRYPT_KEY_HANDLE key = 0;
        if (::NCryptOpenKey(provider, &key, info->pwszContainerName, info->dwKeySpec,
                            info->dwFlags & NCRYPT_MACHINE_KEY_FLAG)
            == ERROR_SUCCESS)
            ::NCryptDeleteKey(key, 0); // frees the handle too
        ::NCryptFreeObject(provider);
        return;
    }
    HCRYPTPROV provider = 0;
    ::CryptAcquireContextW(&provider, info->pwszContainerName, info->pwszProvName, info->dwProvType,
                           CRYPT_DELETEKEYSET | (info->dwFlags & CRYPT_MACHINE_KEYSET));
}

TWinClientCertificate::TWinClientCertificate(const QString& location)
{
    try {
        if (QFileInfo(location).isFile())
            FromFile(location);
        else
            FromStore(location);
    } catch (...) {
        Release();
        throw;
    }
}

TWinClientCertificate::~TWinClientCertificate() { Release(); }

void TWinClientCertificate::Release()
{
    const auto context = static_cast<PCCERT_CONTEXT>(FContext);
    if (context && FImported)
        DeleteImportedKey(context);
    if (context)
        ::CertFreeCertificateContext(context);
    if (FStore)
        ::CertCloseStore(static_cast<HCERTSTORE>(FStore), 0);
    FContext = nullptr;
    FStore = nullptr;
}

void TWinClientCertificate::FromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        RaiseCertNeeded(
            QStringLiteral("The client certificate \"%1\" cannot be opened: %2").arg(path, file.errorString()));
    if (file.size() > MaxCertificateFileBytes)
        RaiseCertNeeded(QStringLiteral("The client certificate \"%1\" is too large").arg(path));
    QByteArray data = file.read(MaxCertificateFileBytes);
    if (data.contains("-----BEGIN")) {
        data = Pkcs12FromPem(data);
        if (data.isEmpty())
            RaiseCertNeeded(
                QStringLiteral("The client certificate \"%1\" holds no usable certificate and key").arg(path));
    }
    CRYPT_DATA_BLOB blob{DWORD(data.size()), reinterpret_cast<BYTE*>(data.data())};
    // An empty pass phrase is written either way by different tools.
    HCERTSTORE store = ::PFXImportCertStore(&blob, L"", CRYPT_USER_KEYSET);
    if (!store)
        store = ::PFXImportCertStore(&blob, nullptr, CRYPT_USER_KEYSET);
    if (!store)
        RaiseCertNeeded(QStringLiteral("The client certificate \"%1\" cannot be imported: %2")
                            .arg(path, SystemText(::GetLastError())));
    FStore = store;
    FImported = true;
    // Every key of the file was imported: those of the certificates not
    // taken go at once.
    PCCERT_CONTEXT context = nullptr;
    while ((context = ::CertEnumCertificatesInStore(store, context)) != nullptr) {
        if (!FContext && HasPrivateKey(context))
            FContext = ::CertDuplicateCertificateContext(context);
        else if (context != FContext)
            DeleteImportedKey(context);
    }
    if (!FContext)
        RaiseCertNeeded(
            QStringLiteral("The client certificate \"%1\" holds no certificate with a private key").arg(path));
}

void TWinClientCertificate::FromStore(const QString& location)
{
    QStringList parts = location.split(u'\\');
    DWORD root = CERT_SYSTEM_STORE_CURRENT_USER;
    QString rootName = QStringLiteral("CURRENT_USER");
    if (parts.size() > 1) {
        const QString first = parts.first().toUpper();
        if (first == QLatin1String("CURRENT_USER") || first == QLatin1String("LOCAL_MACHINE")) {
            root = first == QLatin1String("CURRENT_USER") ? CERT_SYSTEM_STORE_CURRENT_USER
                                                          : CERT_SYSTEM_STORE_LOCAL_MACHINE;
            rootName = first;
            parts.removeFirst();
        }
    }
    QString storeName = QStringLiteral("MY");
    if (parts.size() > 1)
        storeName = parts.takeFirst();
    const QString subject = parts.join(u'\\');
    const QString where = rootName + u'\\' + storeName;
    if (subject.isEmpty())
        RaiseCertNeeded(QStringLiteral("The client certificate location \"%1\" names no subject").arg(location));
    HCERTSTORE store = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                       root | CERT_STORE_READONLY_FLAG | CERT_STORE_OPEN_EXISTING_FLAG,
                                       reinterpret_cast<const wchar_t*>(storeName.utf16()));
    if (!store)
        RaiseCertNeeded(
            QStringLiteral("The certificate store %1 cannot be opened: %2").arg(where, SystemText(::GetLastError())));
    FStore = store;
    PCCERT_CONTEXT context = nullptr;
    while ((context = ::CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                   CERT_FIND_SUBJECT_STR_W, subject.utf16(), context))
           != nullptr) {
        if (HasPrivateKey(context)) {
            FContext = context;
            return;
        }
    }
    RaiseCertNeeded(QStringLiteral("The certificate store %1 holds no certificate with a private key for \"%2\"")
                        .arg(where, subject));
}

} // namespace server
