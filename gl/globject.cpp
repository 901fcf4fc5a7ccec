/*
 * Keeps run-time records of classes, joins them into a tree, and supplies the error object, lock
 * and growable arrays this needs. registerClass stores a GLClass in the registry and turns a
 * thrown GLException into a message box and a null result. Registration fills in names alone;
 * buildTree must run afterwards to set the pointers that isKindOf and tree walks follow. The
 * registry is a GLObjectArray, whose add and get open a GLOpenObject on the array itself.
 */
#include "gl/globject.h"

#include "gl/glplatform.h"
#include "platform/resource/resource_module.h"

#include <cstdlib>
#include <cstring>
#include <variant>
#include <vector>

GLClass* GLObject::classRecord = nullptr;
GLClass* GLClass::classRecord = nullptr;

GLClass* GLObject::getClass() const {
    return classRecord;
}

// ---- GLClass ------------------------------------------------------------

GLClass::GLClass(const char* name, const char* parentName, const char* rootName, GLFactory factory)
    : factory_(factory) {
    if (!name)
        throw GLException(1004, "(null)", nullptr, "GLClass");
    // Checked after the null test because strcmp needs a real string. "GLObject" alone may lack a
    // parent, so buildTree can take the first parentless record as the root.
    if (!parentName && std::strcmp(name, "GLObject") != 0)
        throw GLException(1004, name, nullptr, "GLClass");
    name_ = name;
    root_ = rootName ? rootName : "";
    if (parentName) {
        parentName_ = parentName;
        hasParent_ = true;
    }
}

bool GLClass::isKindOf(const GLClass* other) const {
    if (!other)
        return false;
    // Starts at this class, so a class is a kind of itself. Before buildTree has set parent_, no
    // ancestor is found.
    for (const GLClass* c = this; c; c = c->parent_)
        if (other->name_ == c->name_)
            return true;
    return false;
}

// ---- GLClassHierarchy ---------------------------------------------------

GLClassHierarchy& GLClassHierarchy::instance() {
    static GLClassHierarchy hierarchy;
    return hierarchy;
}

GLClassHierarchy::~GLClassHierarchy() {
    // The array's destructor frees its pointer block but not the objects, so the records are
    // deleted here.
    registry_.deleteAll();
}

GLClass* GLClassHierarchy::find(const char* name) {
    if (!name)
        return nullptr;
    for (std::uint32_t i = 0; i < registry_.count(); ++i) {
        auto* c = static_cast<GLClass*>(registry_.get(i));
        if (c && std::strcmp(c->name(), name) == 0)
            return c;
    }
    return nullptr;
}

GLClass* GLClassHierarchy::registerClass(const char* name, const char* parentName, const char* rootName,
                                         GLFactory factory) {
    try {
        // One record per name: a second registration would make lookups by name ambiguous.
        if (name && find(name))
            throw GLException(1004, name, "třída je již registrována", "GLClass");
        // A null name skips the duplicate check and is refused by the constructor, which throws
        // before add runs, so a refused class leaves the registry unchanged.
        auto* c = new GLClass(name, parentName, rootName, factory);
        registry_.add(c);
        return c;
    } catch (const GLException& e) {
        e.show(nullptr, GL_MB_ICONWARNING);
        return nullptr;
    }
}

// Scans the whole registry for records naming c as parent, chains them in registration order, then
// does the same for each child. The links must be cleared beforehand: the last child's next_ is
// not written here and has to be null already to end the chain. A class whose parent name is not
// registered is not reached and keeps a null parent_.
void GLClassHierarchy::link(GLClass* c) {
    GLClass* last = nullptr;
    for (std::uint32_t i = 0; i < registry_.count(); ++i) {
        auto* k = static_cast<GLClass*>(registry_.get(i));
        if (!k)
            break;
        if (!k->hasParent_ || k->parentName_ != c->name_)
            continue;
        k->parent_ = c;
        if (last)
            last->next_ = k;
        else
            c->child_ = k;
        last = k;
    }
    for (GLClass* k = c->child_; k; k = k->next_)
        link(k);
}

void GLClassHierarchy::buildTree() {
    if (registry_.count() < 2)
        return;
    for (std::uint32_t i = 0; i < registry_.count(); ++i) {
        auto* k = static_cast<GLClass*>(registry_.get(i));
        if (!k)
            break;
        k->parent_ = k->child_ = k->next_ = nullptr;
    }
    for (std::uint32_t i = 0; i < registry_.count(); ++i) {
        auto* k = static_cast<GLClass*>(registry_.get(i));
        if (!k)
            break;
        if (!k->hasParent_) {
            link(k);
            break;
        }
    }
}

// ---- GLException ----------------------------------------------------------

namespace {

// Texts of the resource library are read into buffers of 500 characters.
std::string resText(const plat::ResourceModule* m, unsigned id) {
    auto t = m->text(id);
    if (!t)
        return {};
    return std::string(t->substr(0, 499));
}

using FormatArg = std::variant<std::string, int>;

// printf-like formatting that only ever consumes the given arguments: "%s"
// takes a text, "%d" a number, "%%" is a percent sign; any other use of "%"
// (or one that does not match the next argument) stays literal text, so a
// damaged format from a resource file cannot read what is not there.
std::string formatSafely(const std::string& fmt, const std::vector<FormatArg>& args) {
    // A placeholder of the wrong kind does not use up the argument: "%d %s" with the single text
    // "x" gives "%d x", since '%' and 'd' are copied one by one and "%s" then takes "x".
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c == '%' && i + 1 < fmt.size()) {
            char k = fmt[i + 1];
            if (k == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (next < args.size()) {
                if (k == 's' && std::holds_alternative<std::string>(args[next])) {
                    out += std::get<std::string>(args[next++]);
                    ++i;
                    continue;
                }
                if (k == 'd' && std::holds_alternative<int>(args[next])) {
                    out += std::to_string(std::get<int>(args[next++]));
                    ++i;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

} // namespace

GLException::GLException(int id, const char* context1, const char* context2, const char* objectName,
                         int number)
    : context2_(context2 ? context2 : ""), context1_(context1 ? context1 : ""),
      objectName_(objectName ? objectName : ""), number_(number), id_(id) {
    if (id == 0) {
        message_ = "Error is not specified.";
        return;
    }
    plat::ResourceHandle lib = plat::loadResourceModule(glplat::resourceLibraryPath());
    if (!lib) {
        message_ = "*** I cannot find resource file \"GLOBJECT.GLR\". ***";
        return;
    }
    // resText returns copies, so these strings stay valid after the module is freed below.
    caption_ = resText(lib, 1) + " " + resText(lib, 1000);
    hasCaption_ = true;
    format_ = resText(lib, 1001);
    hasFormat_ = true;
    message_ = resText(lib, static_cast<unsigned>(id));
    plat::freeResourceModule(lib);
}

// Arguments are consumed in list order, so a format from the resource library must place its "%s"
// and "%d" accordingly. Without one the contexts are left out; id 0 with no object name gives
// "Error is not specified.", an empty line and 0.
std::string GLException::formatted() const {
    if (hasFormat_)
        return formatSafely(format_, {message_, context1_, context2_, objectName_, number_});
    return formatSafely("%s\n%s\n%d", {message_, objectName_, number_});
}

int GLException::show(void*, unsigned type) const {
    return glplat::messageBox(formatted(), hasCaption_ ? caption_.c_str() : nullptr, type);
}

// ---- readers-writer lock --------------------------------------------------

int GLOpenObject::open(int mode) {
    if (!target_)
        return 3;
    if (mode_ == read)
        return 2;
    if (mode_ == write)
        return 1;
    GLSynchronizedObject& t = *target_;
    std::unique_lock<std::mutex> g(t.lock_);
    const std::thread::id self = std::this_thread::get_id();
    if (mode == read) {
        // Waiting here would block forever, since this thread's own write is counted in writers_.
        // The read is marked nested and stays out of readers_, so it must be closed before the
        // enclosing write.
        if (t.writerDepth_ > 0 && t.writer_ == self) {
            nested_ = true;
        } else {
            t.changed_.wait(g, [&] { return t.writers_ == 0; });
            ++t.readers_;
        }
        mode_ = read;
        return 0;
    }
    if (t.writerDepth_ > 0 && t.writer_ == self) {
        ++t.writerDepth_;
    } else {
        // Counted before the wait, so new readers hold back while this writer queues. A thread
        // must not get here with another scope open for reading: it would wait for its own
        // readers_ entry.
        ++t.writers_;
        t.changed_.wait(g, [&] { return t.readers_ == 0 && t.writerDepth_ == 0; });
        t.writer_ = self;
        t.writerDepth_ = 1;
    }
    mode_ = write;
    return 0;
}

void GLOpenObject::close() {
    if (mode_ == closed || !target_)
        return;
    GLSynchronizedObject& t = *target_;
    {
        std::lock_guard<std::mutex> g(t.lock_);
        if (mode_ == read) {
            if (!nested_)
                --t.readers_;
        } else if (--t.writerDepth_ == 0) {
            // Reached by the outermost write alone: with two nested writes the depth goes 2, 1, 0,
            // and ownership is given up at 0.
            t.writer_ = std::thread::id();
            --t.writers_;
        }
    }
    // Readers and writers wait on the same condition with different tests, so waking just one
    // could pick a thread that still cannot go on.
    t.changed_.notify_all();
    nested_ = false;
    mode_ = closed;
}

// ---- GLObjectArray --------------------------------------------------------

GLObjectArray::~GLObjectArray() {
    std::free(items_);
}

std::uint32_t GLObjectArray::add(GLObject* object) {
    GLOpenObject lock(this);
    lock.open(GLOpenObject::write);
    if (count_ == capacity_) {
        // Capacity grows by 10: 25 adds take it through 10, 20 and 30. The new block is obtained
        // before the old one is freed, so a failed malloc leaves the list intact, and the scope's
        // destructor releases the lock as the exception leaves.
        std::uint32_t n = capacity_ + growth_;
        auto* block = static_cast<GLObject**>(std::malloc(sizeof(GLObject*) * n));
        if (!block)
            throw GLException(1002, nullptr, nullptr, "GLObjectArray", static_cast<int>(n));
        if (count_)
            std::memcpy(block, items_, sizeof(GLObject*) * count_);
        std::free(items_);
        items_ = block;
        capacity_ = n;
    }
    items_[count_++] = object;
    return count_;
}

GLObject* GLObjectArray::get(std::uint32_t index) {
    GLOpenObject lock(this);
    lock.open(GLOpenObject::read);
    // The position just past the end gives null, which the tree loops treat as the end of the
    // list.
    if (index == count_)
        return nullptr;
    if (index > count_)
        throw GLException(1003, nullptr, nullptr, "GLObjectArray", static_cast<int>(index));
    return items_[index];
}

void GLObjectArray::deleteAll() {
    for (std::uint32_t i = 0; i < count_; ++i)
        delete items_[i];
    std::free(items_);
    items_ = nullptr;
    count_ = capacity_ = 0;
}

// ---- GLUIntArray ----------------------------------------------------------

GLUIntArray::GLUIntArray(std::uint32_t capacity, std::uint32_t growth) : growth_(growth) {
    if (capacity) {
        data_ = static_cast<std::uint32_t*>(std::calloc(capacity, sizeof(std::uint32_t)));
        if (data_)
            capacity_ = capacity;
    }
}

GLUIntArray::~GLUIntArray() {
    std::free(data_);
}

bool GLUIntArray::add(std::uint32_t v) {
    if (count_ == capacity_) {
        // A growth of 0 still adds one slot. realloc accepts the initial null pointer, and on
        // failure the old block stays valid, so data_ is replaced after the check.
        std::uint32_t n = capacity_ + (growth_ ? growth_ : 1);
        auto* block = static_cast<std::uint32_t*>(std::realloc(data_, sizeof(std::uint32_t) * n));
        if (!block)
            return false;
        data_ = block;
        capacity_ = n;
    }
    data_[count_++] = v;
    return true;
}
