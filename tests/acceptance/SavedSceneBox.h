// What a scene file the program wrote says of where its models stand, read from the file's text
// alone: the box of the parts below a top-level group (each part's vertex box with its corners
// placed by the part's transform and the transforms of the groups above it), the field of view
// of a camera and the integer options.
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class SavedSceneBox
{
  public:
    using Matrix = std::array<double, 16>; // rows; a point is a row vector, the translation the last row
    struct Box {
        std::array<double, 3> min{1e300, 1e300, 1e300}, max{-1e300, -1e300, -1e300};
        bool empty() const { return min[0] > max[0]; }
        double diagonal() const
        {
            double sum = 0.0;
            for (int axis = 0; axis < 3; ++axis)
                sum += (max[axis] - min[axis]) * (max[axis] - min[axis]);
            return std::sqrt(sum);
        }
    };

    explicit SavedSceneBox(const QByteArray& text) : tokens(tokenize(text))
    {
        root.kind = Node::Group;
        parseBody(root);
    }

    // The box of the parts below the top-level groups of those names.
    Box modelsBox(const QStringList& groups) const
    {
        Box box;
        for (const auto& child : root.children)
            if (child->kind == Node::Group && groups.contains(child->name))
                addBox(*child, identity(), box);
        return box;
    }

    // The field of view of the camera of that name, in degrees.
    std::optional<double> fieldOfView(const QString& camera) const
    {
        const auto found = cameraFov.find(camera);
        return found == cameraFov.end() ? std::nullopt : std::optional<double>(found->second);
    }

    // An integer of the scene's options ("realtime width").
    std::optional<int> option(const QString& name) const
    {
        const auto found = options.find(name);
        return found == options.end() ? std::nullopt : std::optional<int>(found->second);
    }

    int partCount(const QStringList& groups) const
    {
        int count = 0;
        for (const auto& child : root.children)
            if (child->kind == Node::Group && groups.contains(child->name))
                count += parts(*child);
        return count;
    }

  private:
    struct Node {
        enum Kind { Group, Object, Instance } kind = Group;
        QString name;
        int id = -1, use = -1;
        Matrix local = identity(), reference = identity();
        Box vertices;
        std::vector<std::unique_ptr<Node>> children;
    };

    static Matrix identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

    static Matrix multiply(const Matrix& a, const Matrix& b)
    {
        Matrix m{};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                for (int k = 0; k < 4; ++k)
                    m[row * 4 + column] += a[row * 4 + k] * b[k * 4 + column];
        return m;
    }

    // Quoted texts keep their quotes, so a parameter name never reads as a keyword.
    static QList<QByteArray> tokenize(const QByteArray& text)
    {
        QList<QByteArray> list;
        qsizetype i = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
                while (i < text.size() && text[i] != '\n')
                    ++i;
            } else if (c == '"') {
                const qsizetype end = text.indexOf('"', i + 1);
                const qsizetype stop = end < 0 ? text.size() : end + 1;
                list << text.mid(i, stop - i);
                i = stop;
            } else if (c == '{' || c == '}') {
                list << QByteArray(1, c);
                ++i;
            } else if (QChar(c).isSpace()) {
                ++i;
            } else {
                qsizetype end = i;
                while (end < text.size() && !QChar(text[end]).isSpace() && text[end] != '{' &&
                       text[end] != '}' && text[end] != '"')
                    ++end;
                list << text.mid(i, end - i);
                i = end;
            }
        }
        return list;
    }

    QByteArray next() { return position < tokens.size() ? tokens[position++] : QByteArray(); }
    static QString unquoted(const QByteArray& token)
    {
        return QString::fromUtf8(token.mid(1, token.size() - 2));
    }
    Matrix readMatrix()
    {
        Matrix m{};
        for (double& value : m)
            value = next().toDouble();
        return m;
    }
    void skipBlock()
    {
        for (int depth = 1; depth > 0 && position < tokens.size();) {
            const QByteArray token = next();
            depth += token == "{" ? 1 : token == "}" ? -1 : 0;
        }
    }

    void parseGeometry(Node& node)
    {
        while (position < tokens.size()) {
            const QByteArray token = next();
            if (token == "}")
                return;
            if (token == "{") {
                skipBlock();
            } else if (token == "\"vertices\"") {
                next(); // point[]
                next(); // {
                std::vector<double> values;
                for (QByteArray value = next(); value != "}" && !value.isEmpty(); value = next())
                    values.push_back(value.toDouble());
                for (std::size_t p = 0; p + 2 < values.size(); p += 3)
                    for (int axis = 0; axis < 3; ++axis) {
                        node.vertices.min[axis] = std::min(node.vertices.min[axis], values[p + axis]);
                        node.vertices.max[axis] = std::max(node.vertices.max[axis], values[p + axis]);
                    }
            }
        }
    }

    void parseCamera(const QString& name)
    {
        while (position < tokens.size()) {
            const QByteArray token = next();
            if (token == "}")
                return;
            if (token == "{")
                skipBlock();
            else if (token == "\"fov\"" && next() == "float")
                cameraFov[name] = next().toDouble();
        }
    }

    void parseOptions()
    {
        while (position < tokens.size()) {
            const QByteArray token = next();
            if (token == "}")
                return;
            if (token == "{")
                skipBlock();
            else if (token.startsWith('"') && position + 1 < tokens.size() && tokens[position] == "int")
                options[unquoted(token)] = tokens[++position].toInt();
        }
    }

    void parseBody(Node& node)
    {
        while (position < tokens.size()) {
            const QByteArray token = next();
            if (token == "}")
                return;
            if (token == "{") {
                skipBlock();
            } else if (token == "group" || token == "object" || token == "instance") {
                auto child = std::make_unique<Node>();
                child->kind = token == "group"    ? Node::Group
                              : token == "object" ? Node::Object
                                                  : Node::Instance;
                child->name = unquoted(next());
                if (next() != "{")
                    return;
                parseBody(*child);
                if (child->kind == Node::Object && child->id != -1)
                    geometryById[child->id] = child.get();
                node.children.push_back(std::move(child));
            } else if (token == "geometry") {
                next(); // its kind
                if (next() == "{")
                    parseGeometry(node);
            } else if (token == "camera") {
                const QString name = unquoted(next());
                if (next() == "{")
                    parseCamera(name);
            } else if (token == "options" && position < tokens.size() && tokens[position] == "{") {
                ++position;
                parseOptions();
            } else if (token == "id") {
                node.id = next().toInt();
            } else if (token == "use") {
                node.use = next().toInt();
            } else if (token == "transform" || token == "group_local_transform") {
                node.local = readMatrix();
            } else if (token == "group_transform") {
                node.reference = readMatrix();
            } else if (token == "instance_transform") {
                readMatrix();
            }
        }
    }

    // A group: its full = local * reference * the parent's; a part: its own local * the group's.
    void addBox(const Node& node, const Matrix& parent, Box& box) const
    {
        if (node.kind == Node::Group) {
            const Matrix full = multiply(multiply(node.local, node.reference), parent);
            for (const auto& child : node.children)
                addBox(*child, full, box);
            return;
        }
        const Matrix full = multiply(node.local, parent);
        const Node* geometry = &node;
        if (node.kind == Node::Instance) {
            const auto found = geometryById.find(node.use);
            geometry = found == geometryById.end() ? nullptr : found->second;
        }
        if (!geometry || geometry->vertices.empty())
            return;
        const Box& own = geometry->vertices;
        for (int corner = 0; corner < 8; ++corner) {
            const double p[3] = {(corner & 1) ? own.max[0] : own.min[0],
                                 (corner & 2) ? own.max[1] : own.min[1],
                                 (corner & 4) ? own.max[2] : own.min[2]};
            for (int axis = 0; axis < 3; ++axis) {
                const double placed =
                    p[0] * full[axis] + p[1] * full[4 + axis] + p[2] * full[8 + axis] + full[12 + axis];
                box.min[axis] = std::min(box.min[axis], placed);
                box.max[axis] = std::max(box.max[axis], placed);
            }
        }
    }

    int parts(const Node& node) const
    {
        int count = node.kind == Node::Group ? 0 : 1;
        for (const auto& child : node.children)
            count += parts(*child);
        return count;
    }

    QList<QByteArray> tokens;
    qsizetype position = 0;
    Node root;
    std::map<int, const Node*> geometryById;
    std::map<QString, double> cameraFov;
    std::map<QString, int> options;
};
