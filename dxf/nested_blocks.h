#pragma once
// Nested-block rebuild: entities of a block definition marked with extended
// data of the application VX_NESTED_BLOCK (1071 group number, optional 1010
// insertion point, further levels outward) are moved into anonymous blocks
// "*U_NESTED_BLOCK_%u" and replaced in the outer definition by an INSERT of
// each. The binary variant writes BLOCK_RECORD records and owner handles, the
// text variant (old format) neither. Run by the exchanges' finishers.

#include "dxf/database.h"

#include <string>

class tzbBlockRebuild {
  public:
    explicit tzbBlockRebuild(dxfDBase* db);
    virtual ~tzbBlockRebuild() = default;
    tzbBlockRebuild(const tzbBlockRebuild&) = delete;
    tzbBlockRebuild& operator=(const tzbBlockRebuild&) = delete;

    // Regroups every marked definition; deeper levels are rebuilt by further
    // passes. False when nesting still remained after the last pass allowed.
    bool rebuild();

  protected:
    virtual void beginBlock(const char* name, const double* base, int flags) = 0;
    virtual void addEntity(const resbuf_16* list) = 0;
    virtual void addInsert(const char* name, const double* point) = 0;
    virtual void endBlock(std::string* name) = 0;

    // One pass over the definitions present at its start; the number regrouped.
    int rebuildPass();
    void regroupBlock(int64_t start, int64_t end, int64_t& index);

    dxfDBase* db_;
    sectionDxf* blocks_;
    sectionDxf* tables_;
    std::string recordHandle_;
    std::string blockName_;
};

class tzbBlockRebuildLT_bin : public tzbBlockRebuild {
  public:
    using tzbBlockRebuild::tzbBlockRebuild;

  protected:
    void beginBlock(const char* name, const double* base, int flags) override;
    void addEntity(const resbuf_16* list) override;
    void addInsert(const char* name, const double* point) override;
    void endBlock(std::string* name) override;
};

class tzbBlockRebuildLT_txt : public tzbBlockRebuildLT_bin {
  public:
    using tzbBlockRebuildLT_bin::tzbBlockRebuildLT_bin;

  protected:
    void beginBlock(const char* name, const double* base, int flags) override;
    void addEntity(const resbuf_16* list) override;
    void addInsert(const char* name, const double* point) override;
    void endBlock(std::string* name) override;
};

// "*U_NESTED_BLOCK_%u" with the process-wide counter, which then advances.
std::string nextNestedBlockName();
