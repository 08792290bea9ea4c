// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace vq::skin {

class TSkinCollection;

// One skin container kept in memory under a name.
class TSkinCollectionItem
{
public:
    TSkinCollectionItem(TSkinCollection *collection, int id);

    QString Name() const { return FName; }
    // False (error set, name kept) when another item already has exactly that name.
    bool SetName(const QString &value, QString *error = nullptr);
    const QByteArray &Data() const { return FData; }
    void SetData(const QByteArray &bytes) { FData = bytes; }
    int DataSize() const { return int(FData.size()); }
    QString SkinData() const { return QStringLiteral("Load Skin"); }
    QString DisplayName() const { return FName; }
    bool LoadFromFile(const QString &fileName);
    // Appends all of the data to out.
    void CopyData(QByteArray &out) const { out += FData; }
    void Assign(const TSkinCollectionItem &source);
    int ID() const { return FID; }

private:
    TSkinCollection *FCollection;
    int FID;
    QString FName;
    QByteArray FData;
};

class TSkinCollection
{
public:
    TSkinCollectionItem *Add();
    int Count() const { return int(FItems.size()); }
    TSkinCollectionItem *Items(int index) const { return FItems.at(size_t(index)).get(); }
    void Clear() { FItems.clear(); }
    void Assign(const TSkinCollection &source);
    void Delete(int index);
    // "DataStream" of every item: a count and per item its name and bytes.
    QByteArray Save() const;
    bool Load(const QByteArray &bytes);

private:
    std::vector<std::unique_ptr<TSkinCollectionItem>> FItems;
    int FNextID = 0;
};

// Keeps several skin containers so that a skin can be switched without files
// on disk (TSkinData::LoadFromCollection).
class TSkinStore
{
public:
    TSkinCollection &Store() { return FStore; }
    const TSkinCollection &Store() const { return FStore; }
    void SetStore(const TSkinCollection *value)
    {
        if (value)
            FStore.Assign(*value);
    }

private:
    TSkinCollection FStore;
};

} // namespace vq::skin
