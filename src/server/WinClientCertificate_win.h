// Windows only: the client certificate of one WinHTTP exchange
// (SystemHttpLib_win.cpp), found or imported from its location as
// SystemHttpLib.h describes: a certificate-store location
// "[CURRENT_USER|LOCAL_MACHINE\][store\]subject", or an existing file
// (PKCS#12 without a pass phrase, or PEM with the certificate and its
// unencrypted key). Nothing outside SystemHttpLib_win.cpp includes this header
// (it names no Win32 type).
//
// The object owns the certificate context and its store; a key imported
// from a file is deleted from the user's key store when the object goes.
// Made, used and destroyed on one thread. The constructor raises
// errors::EComError with the client-certificate-needed code (0x80072F0C) and
// a message naming the location when it gives no certificate with a private
// key.
#pragma once

#include <QString>

namespace server {

class TWinClientCertificate {
public:
    explicit TWinClientCertificate(const QString& location);
    ~TWinClientCertificate();
    TWinClientCertificate(const TWinClientCertificate&) = delete;
    TWinClientCertificate& operator=(const TWinClientCertificate&) = delete;

    // The certificate context (PCCERT_CONTEXT) to hand to WinHTTP.
    const void* Context() const { return FContext; }

private:
    void FromFile(const QString& path);
    void FromStore(const QString& location);
    void Release();

    void* FStore = nullptr; // HCERTSTORE
    const void* FContext = nullptr; // PCCERT_CONTEXT
    bool FImported = false; // the key was imported here and is deleted with the object
};

// Deletes the key container an import (PFXImportCertStore) made for a
// certificate (a PCCERT_CONTEXT), if it has one. Raises nothing.
void DeleteImportedKey(const void* certificateContext);

} // namespace server
