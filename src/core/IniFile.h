#pragma once
#include <QString>
#include <QStringList>

// A Windows-style initialisation file. Section and key names are compared without regard to
// case. Nothing is cached: every read parses the file as it is on disk now, every write reads,
// changes and replaces it at once (atomically, readable by its owner only).
class IniFile
{
public:
    explicit IniFile(QString path) : m_path(std::move(path)) {}

    const QString &path() const { return m_path; }
    bool exists() const;

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &def) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    bool readBool(const QString &section, const QString &key, bool def) const;
    QStringList readSection(const QString &section) const; // key names in file order

    // Writes raise AppError with a Chinese message when the file cannot be written.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);
    void eraseSection(const QString &section);
    // Replaces a whole section with the given key/value pairs in one write.
    void writeSection(const QString &section, const QList<QPair<QString, QString>> &values);

private:
    struct Entry { QString key, value; };
    struct Section { QString name; QList<Entry> entries; };
    QList<Section> load() const;
    void save(const QList<Section> &sections) const;
    static Section *find(QList<Section> &sections, const QString &name);
    static const Section *find(const QList<Section> &sections, const QString &name);

    QString m_path;
};
