#pragma once
// Root of the scene graph: GLObject, the run-time class registry (GLClass,
// GLClassHierarchy, GLObjectInit), the library's error object GLException,
// and the lockable object list GLObjectArray.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class GLClass;

class GLObject {
  public:
    GLObject() = default;
    GLObject(const GLObject&) = default;
    GLObject& operator=(const GLObject&) = default;
    virtual ~GLObject() = default;
    virtual GLClass* getClass() const;
    virtual void setUserData(std::uint64_t v) { user_ = v; }
    virtual void hook() {}
    std::uint64_t getUserData() const { return user_; }
    std::uint32_t flags() const { return flags_; }

    static GLClass* classRecord;
    static GLObject* newObject() { return new GLObject; }

  protected:
    std::uint64_t user_ = 0;
    std::uint32_t flags_ = 0;
};

// Declares the per-class record pointer, getClass and the factory of a class.
#define GL_DECLARE_CLASS(Name)                                                                               \
  public:                                                                                                    \
    static GLClass* classRecord;                                                                             \
    GLClass* getClass() const override {                                                                     \
        return classRecord;                                                                                  \
    }                                                                                                        \
    static GLObject* newObject();                                                                            \
                                                                                                             \
  private:

#define GL_DECLARE_ABSTRACT_CLASS(Name)                                                                      \
  public:                                                                                                    \
    static GLClass* classRecord;                                                                             \
    GLClass* getClass() const override {                                                                     \
        return classRecord;                                                                                  \
    }                                                                                                        \
                                                                                                             \
  private:

using GLFactory = GLObject* (*)();

// One registered class: its names, factory and place in the class tree.
class GLClass : public GLObject {
  public:
    // Throws GLException 1004 without a name, or without a parent name for a class other than "GLObject".
    GLClass(const char* name, const char* parentName, const char* rootName, GLFactory factory);
    ~GLClass() override = default;
    GLClass* getClass() const override { return classRecord; }
    static GLClass* classRecord;
    static GLObject* newObject() { return nullptr; }

    // A new default-constructed object, or null for an abstract class.
    virtual GLObject* createObject() const { return factory_ ? factory_() : nullptr; }
    virtual const char* rootName() const { return root_.c_str(); }
    virtual const char* name() const { return name_.c_str(); }
    virtual const char* parentName() const { return hasParent_ ? parentName_.c_str() : nullptr; }
    // True when other names this class or one of its ancestors (exact comparison).
    virtual bool isKindOf(const GLClass* other) const;
    virtual bool isAbstract() const { return factory_ == nullptr; }
    virtual GLClass* parent() const { return parent_; }
    virtual GLClass* nextSibling() const { return next_; }
    virtual GLClass* firstChild() const { return child_; }

  private:
    friend class GLClassHierarchy;
    GLClass* next_ = nullptr;
    GLClass* child_ = nullptr;
    GLClass* parent_ = nullptr;
    std::string root_;
    std::string name_;
    std::string parentName_;
    bool hasParent_ = false;
    GLFactory factory_;
};

// The library's error: texts come from the resource library "GLOBJECT.GLR".
class GLException {
  public:
    GLException(int id, const char* context1 = nullptr, const char* context2 = nullptr,
                const char* objectName = nullptr, int number = 0);
    GLException(const GLException&) = default;
    GLException& operator=(const GLException&) = default;

    // The text as show() displays it.
    std::string formatted() const;
    // Shows the error in a message box of the given type; returns the answer.
    int show(void* owner, unsigned type) const;

    int id() const { return id_; }
    const std::string& message() const { return message_; }
    // Empty when the resource library was not found.
    const std::string& caption() const { return caption_; }
    bool hasCaption() const { return hasCaption_; }

  private:
    std::string context2_;
    std::string context1_;
    std::string message_;
    std::string caption_;
    std::string objectName_;
    std::string format_;
    bool hasCaption_ = false;
    bool hasFormat_ = false;
    int number_;
    int id_;
};

// Readers-writer state shared by GLOpenObject scopes. Readers share;
// a writer is alone (a waiting writer holds back new readers), and the
// writing thread may open the object again for reading or writing.
class GLSynchronizedObject {
  public:
    GLSynchronizedObject() = default;
    GLSynchronizedObject(const GLSynchronizedObject&) = delete;
    GLSynchronizedObject& operator=(const GLSynchronizedObject&) = delete;
    virtual ~GLSynchronizedObject() = default;

  private:
    friend class GLOpenObject;
    std::mutex lock_;
    std::condition_variable changed_;
    int readers_ = 0;
    int writers_ = 0; // waiting and active
    std::thread::id writer_;
    int writerDepth_ = 0;
};

// A scoped read or write lock on a GLSynchronizedObject.
class GLOpenObject {
  public:
    enum { closed = 0, read = 1, write = 2 };
    explicit GLOpenObject(GLSynchronizedObject* target) : target_(target) {}
    GLOpenObject(const GLOpenObject&) = delete;
    GLOpenObject& operator=(const GLOpenObject&) = delete;
    ~GLOpenObject() { close(); }
    // 0 when taken; 3 without a target; 2 when already open for reading, 1 when open for writing.
    int open(int mode);
    void close();

  private:
    int mode_ = closed;
    bool nested_ = false; // a read inside the same thread's write
    GLSynchronizedObject* target_;
};

// A locked list of object pointers; it deletes its objects only in deleteAll.
class GLObjectArray : public GLSynchronizedObject {
  public:
    GLObjectArray() = default;
    ~GLObjectArray() override;
    // Appends (write lock); the new count. Throws GLException 1002 when the block cannot grow.
    std::uint32_t add(GLObject* object);
    // The object at index (read lock); null at index == count; throws GLException 1003 beyond.
    GLObject* get(std::uint32_t index);
    std::uint32_t count() const { return count_; }
    void deleteAll();

  private:
    GLObject** items_ = nullptr;
    std::uint32_t growth_ = 10;
    std::uint32_t count_ = 0;
    std::uint32_t capacity_ = 0;
};

// A growable array of unsigned 32-bit values (indices of shells and meshes).
class GLUIntArray {
  public:
    GLUIntArray(std::uint32_t capacity = 0, std::uint32_t growth = 10);
    GLUIntArray(const GLUIntArray&) = delete;
    GLUIntArray& operator=(const GLUIntArray&) = delete;
    virtual ~GLUIntArray();
    std::uint32_t count() const { return count_; }
    std::uint32_t capacity() const { return capacity_; }
    std::uint32_t growth() const { return growth_; }
    std::uint32_t* data() { return data_; }
    const std::uint32_t* data() const { return data_; }
    std::uint32_t operator[](std::uint32_t i) const { return data_[i]; }
    bool add(std::uint32_t v);

  private:
    friend class GLReadStream;
    friend class GLWriteStream;
    std::uint32_t* data_ = nullptr;
    std::uint32_t growth_;
    std::uint32_t count_ = 0;
    std::uint32_t capacity_ = 0;
};

// The registry of every class of the library (one instance per process).
class GLClassHierarchy {
  public:
    static GLClassHierarchy& instance();
    // Registers a class; null (after showing the error) when refused: no
    // name, no parent name for a class other than "GLObject", or a name that
    // is already registered.
    GLClass* registerClass(const char* name, const char* parentName, const char* rootName, GLFactory factory);
    // Links every class under its parent, depth first from "GLObject".
    void buildTree();
    // The class of this name, or null.
    GLClass* find(const char* name);
    GLObjectArray& registry() { return registry_; }
    ~GLClassHierarchy();

  private:
    GLClassHierarchy() = default;
    void link(GLClass* c);
    GLObjectArray registry_;
};

// Registers the library's 31 classes. Call initialize() once at start-up
// (a static initialiser in a static library would be dropped by the linker).
class GLObjectInit {
  public:
    // Registers what is not yet registered and builds the class tree; false when any registration failed.
    static bool initialize();
};

// Message-box types used by the library.
enum : unsigned { GL_MB_OK = 0x0, GL_MB_ICONWARNING = 0x30 };
