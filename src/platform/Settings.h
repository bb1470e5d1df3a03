#pragma once
// Server addresses, accounts, keys and tool paths. Defaults live in one table (Settings.cpp); a settings file
// (JSON, $SORBANE_SETTINGS or $XDG_CONFIG_HOME/sorbane/settings.json) overrides them, and environment
// variables override the file. No password or key is built in.
#include <QString>
#include <QStringList>

struct Settings {
    QString appIdentifier;      // names the data folder (stands in for the macOS bundle identifier)
    QString fileServerUrl;      // scheme://host[:port] of the maker's file server
    QString fileServerUser;     // file-server account
    QString fileServerPassword; // secret
    QString dataApiUrl;         // scheme://host[:port] of the FileMaker Data API server
    QString dataApiUser;
    QString dataApiPassword; // secret
    QString updateHostUrl;
    QString updateManifestUrl; // empty: updateHostUrl + the manifest path
    QString updatePublicKey;   // upper-case hex of the DER RSA public key
    QString vendorListUrl;
    QString lpPath;
    QString lpadminPath;
    QString cupsUsbBackend;
    QString caFile;          // an extra trusted CA certificate file (PEM)
    QString formFontFolder;  // where the faces the forms name are found (Tahoma: "tahoma.ttf", "tahomabd.ttf")
    QString systemLogSocket; // the syslog daemon's socket the debug log is sent to

    // The settings file read, and the keys of the passwords in it that were not used because other users may
    // read that file (one the environment gives instead is not counted): the start tells the user so.
    QString filePath;
    QStringList passwordsNotUsed;

    // The settings in force; loaded on first use.
    static const Settings& get();
    // Re-reads the file and the environment (tests change them between cases).
    static void reload();
    // Replaces the settings in force (tests).
    static void set(const Settings& s);

    // Loads from a given file path and environment, without touching the settings in force. Problems with the
    // file are appended to warnings (never with a secret's value).
    static Settings load(const QString& filePath, QStringList* warnings = nullptr);
    static QString defaultFilePath();

    // Address of the update manifest: the explicit setting or the update host plus the manifest's path.
    QString manifestUrl() const;
};
