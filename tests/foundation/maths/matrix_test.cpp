#include "foundation/maths/matrix.h"

#include <gtest/gtest.h>

#include "foundation/maths/geometry.h"
#include "tests/foundation/maths/maths_reference.h"

using namespace mref;

namespace {

Matrix Scaling(float x, float y, float z) {
  Matrix m;
  return *Matrix::SetScalingXYZ(x, y, z, &m);
}

}  // namespace

TEST(Matrix, ProductsInverseAndDeterminantMatchGlm) {
  Inputs in;
  for (int i = 0; i < 100; ++i) {
    Matrix a = in.WellConditioned(), b = in.WellConditioned(), out;
    EXPECT_TRUE(MatNear(*Matrix::Multiply(&out, a, b), G(b) * G(a), 1e-4f));
    EXPECT_TRUE(MatNear(*a.Inverse(&out), glm::inverse(G(a)), 1e-3f));
    EXPECT_TRUE(MatNear(*Matrix::Inverse(&out, a), glm::inverse(G(a)), 1e-3f));
    EXPECT_TRUE(MatNear(*a.Transpose(&out), glm::transpose(G(a))));
    EXPECT_TRUE(Near(a.Determinant(), glm::determinant(G(a)), 1e-4f));
    EXPECT_TRUE(MatNear(*a.Adjugate(&out), glm::inverse(G(a)) * glm::determinant(G(a)), 1e-3f));
    float det = 0;
    ASSERT_NE(MatrixInverse(&out, &det, a), nullptr);
    EXPECT_TRUE(Near(det, glm::determinant(G(a)), 1e-4f));

    Matrix c = a;
    c.MultiplyInPlace(c);  // squares
    EXPECT_TRUE(MatNear(c, G(a) * G(a), 1e-4f));
    c = a;
    c.MulMatrixAssign(b);
    EXPECT_TRUE(MatNear(c, G(b) * G(a), 1e-4f));
  }
}

TEST(Matrix, SingularInverseLeavesTheOutputAlone) {
  Matrix singular = Scaling(1, 0, 1), out = Scaling(5, 6, 7);
  float det = 9;
  EXPECT_EQ(MatrixInverse(&out, &det, singular), nullptr);
  EXPECT_EQ(det, 0.0f);
  EXPECT_TRUE(MatNear(out, Scaling(5, 6, 7), 0));
  singular.Inverse(&out);
  EXPECT_TRUE(MatNear(out, Scaling(5, 6, 7), 0));
  EXPECT_EQ(singular.Determinant(), 0.0f);
}

TEST(Matrix, ElementWiseArithmeticAndConstants) {
  Inputs in;
  Matrix a = in.WellConditioned(), b = in.WellConditioned(), out;
  glm::mat4 ga = G(a), gb = G(b);
  EXPECT_TRUE(MatNear(*a.MulScalar(&out, 3), ga * 3.0f));
  EXPECT_TRUE(MatNear(*a.DivScalar(&out, 4), ga / 4.0f));
  EXPECT_TRUE(MatNear(*a.AddScalar(&out, 1), ga + 1.0f));
  EXPECT_TRUE(MatNear(*a.SubScalar(&out, 1), ga - 1.0f));
  EXPECT_TRUE(MatNear(*Matrix::AddMatrices(&out, a, b), ga + gb));
  EXPECT_TRUE(MatNear(*Matrix::SubMatrices(&out, a, b), ga - gb));
  out = a;
  EXPECT_TRUE(MatNear(*out.AddAssign(b)->SubAssign(b)->MulAssign(2)->DivAssign(2), ga));
  EXPECT_TRUE(MatNear(*out.AddScalarAssign(2)->SubScalarAssign(2), ga));
  EXPECT_TRUE(MatNear(*out.SetZero(), glm::mat4(0.0f), 0));
  EXPECT_TRUE(MatNear(Matrix::Zero(), glm::mat4(0.0f), 0));
  EXPECT_TRUE(MatNear(*out.SetIdentity(), glm::mat4(1.0f), 0));
  EXPECT_TRUE(MatNear(Matrix::Identity(), glm::mat4(1.0f), 0));
  out.Set(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  EXPECT_EQ(out.m[2][1], 10.0f);
  Matrix3 r;
  r.Set(1, 2, 3, 4, 5, 6, 7, 8, 9);
  out.FromMatrix3(r);
  EXPECT_TRUE(MatNear(out, glm::mat4(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1)));  // same memory
}

TEST(Matrix, BuildersMatchGlm) {
  Inputs in;
  for (int i = 0; i < 50; ++i) {
    Matrix m;
    float a = in.Uniform(-kPi, kPi);
    Vec3 v = in.Vector(), axis = in.UnitVector();
    EXPECT_TRUE(MatNear(*Matrix::SetRotationX(a, &m), glm::rotate(glm::mat4(1), a, {1, 0, 0})));
    EXPECT_TRUE(MatNear(*Matrix::SetRotationY(a, &m), glm::rotate(glm::mat4(1), a, {0, 1, 0})));
    EXPECT_TRUE(MatNear(*Matrix::SetRotationZ(a, &m), glm::rotate(glm::mat4(1), a, {0, 0, 1})));
    // The axis builder turns the other way from the three axis builders.
    EXPECT_TRUE(MatNear(*Matrix::SetRotationAxis(a, axis, &m), glm::rotate(glm::mat4(1), -a, G(axis))));
    EXPECT_TRUE(MatNear(*Matrix::SetTranslation(v, &m), glm::translate(glm::mat4(1), G(v))));
    EXPECT_TRUE(MatNear(*Matrix::SetScaling(v, &m), glm::scale(glm::mat4(1), G(v))));

    float ex = in.Uniform(-3, 3), ey = in.Uniform(-3, 3), ez = in.Uniform(-3, 3);
    glm::quat q = glm::angleAxis(ex, glm::vec3(1, 0, 0)) * glm::angleAxis(ey, glm::vec3(0, 1, 0)) *
                  glm::angleAxis(ez, glm::vec3(0, 0, 1));
    // ToMatrix is in the column-vector sense, so its memory is glm's transposed.
    EXPECT_TRUE(MatNear(*Matrix::SetRotationEuler(ex, ey, ez, &m), glm::transpose(glm::mat4_cast(q))));
  }
}

TEST(Matrix, ViewAndProjectionBuildersMatchGlmZeroToOneDepth) {
  Inputs in;
  for (int i = 0; i < 50; ++i) {
    Vec3 eye = in.Vector(), target = in.Vector(), up = in.UnitVector();
    Matrix m;
    ASSERT_TRUE(Matrix::SetLookAt(eye, target, up, &m, false));
    EXPECT_TRUE(MatNear(m, glm::lookAtLH(G(eye), G(target), G(up)), 1e-4f));
    Matrix::SetLookAt(eye, target, up, &m, true);
    EXPECT_TRUE(MatNear(m, glm::lookAtRH(G(eye), G(target), G(up)), 1e-4f));

    float fov = in.Uniform(0.3f, 2.5f), aspect = in.Uniform(0.5f, 2.5f);
    float zn = in.Uniform(0.1f, 2), zf = zn + in.Uniform(1, 1000);
    Matrix::SetPerspective(fov, aspect, zn, zf, &m, false);
    EXPECT_TRUE(MatNear(m, glm::perspectiveLH_ZO(fov, aspect, zn, zf)));
    Matrix::SetPerspective(fov, aspect, zn, zf, &m, true);
    EXPECT_TRUE(MatNear(m, glm::perspectiveRH_ZO(fov, aspect, zn, zf)));

    float w = in.Uniform(1, 800), h = in.Uniform(1, 600);
    Matrix::SetOrtho(w, h, zn, zf, &m, false);
    EXPECT_TRUE(MatNear(m, glm::orthoLH_ZO(-w / 2, w / 2, -h / 2, h / 2, zn, zf)));
    Matrix::SetOrtho(w, h, zn, zf, &m, true);
    EXPECT_TRUE(MatNear(m, glm::orthoRH_ZO(-w / 2, w / 2, -h / 2, h / 2, zn, zf)));

    float l = in.Uniform(-100, 100), t = in.Uniform(-100, 100);
    float r = l + in.Uniform(1, 500), b = t + in.Uniform(1, 500);
    Matrix::SetOrthoOffCenter(l, t, r, b, zn, zf, &m, false);
    EXPECT_TRUE(MatNear(m, glm::orthoLH_ZO(l, r, b, t, zn, zf)));
    Matrix::SetOrthoOffCenter(l, t, r, b, zn, zf, &m, true);
    EXPECT_TRUE(MatNear(m, glm::orthoRH_ZO(l, r, b, t, zn, zf)));
    Matrix::SetOrthoRect(l, t, r, b, zn, zf, &m, false);
    EXPECT_TRUE(MatNear(m, glm::orthoLH_ZO((l - r) / 2, (r - l) / 2, (t - b) / 2, (b - t) / 2, zn, zf)));
    Matrix::SetScreenOrtho(w, h, zn, zf, &m, true);
    EXPECT_TRUE(MatNear(m, glm::orthoRH_ZO(0.0f, w, h, 0.0f, zn, zf)));
    // Column-vector form with depth −1 … 1: glm's own convention, transposed.
    Matrix::SetOrthoGL(l, t, r, b, zn, zf, &m);
    EXPECT_TRUE(MatNear(m, glm::transpose(glm::orthoRH_NO(l, r, b, t, zn, zf))));
  }
}

TEST(Matrix, PerspectiveMapsNearAndFarToZeroAndOne) {
  Matrix view, proj, vp;
  Matrix::SetLookAt(Vec3(0, 0, -5), Vec3(0, 0, 0), Vec3(0, 1, 0), &view, false);
  Matrix::SetPerspective(kPi / 2, 4.0f / 3, 1, 100, &proj, false);
  Matrix::Multiply(&vp, view, proj);
  Vec3 out;
  vp.TransformCoord(&out, Vec3(0, 0, -4));
  EXPECT_TRUE(VecNear(out, Vec3(0, 0, 0)));
  vp.TransformCoord(&out, Vec3(0, 0, 95));
  EXPECT_TRUE(VecNear(out, Vec3(0, 0, 1)));
  // A point at 45° up on the near plane reaches the top edge (y = 1).
  vp.TransformCoord(&out, Vec3(0, 1, -4));
  EXPECT_TRUE(VecNear(out, Vec3(0, 1, 0)));

  Matrix rh;
  Matrix::SetLookAt(Vec3(0, 0, 5), Vec3(0, 0, 0), Vec3(0, 1, 0), &view, true);
  Matrix::SetPerspective(kPi / 2, 1, 1, 100, &proj, true);
  Matrix::Multiply(&rh, view, proj)->TransformCoord(&out, Vec3(0, 0, 4));
  EXPECT_TRUE(VecNear(out, Vec3(0, 0, 0)));
}

TEST(Matrix, TransformsMatchGlm) {
  Inputs in;
  for (int i = 0; i < 100; ++i) {
    Matrix m = in.WellConditioned();
    Vec3 v = in.Vector(), out;
    glm::vec4 ref = G(m) * glm::vec4(G(v), 1);
    float w = 0;
    EXPECT_TRUE(VecNear(*m.TransformPoint(&out, v), glm::vec3(ref), 1e-4f));
    EXPECT_TRUE(VecNear(*m.TransformPointW(&out, v, &w), glm::vec3(ref), 1e-4f));
    EXPECT_TRUE(Near(w, ref.w, 1e-4f));
    EXPECT_TRUE(VecNear(*TransformPointBy(&out, m, v), glm::vec3(ref), 1e-4f));
    EXPECT_TRUE(VecNear(*TransformPointOf(&out, v, m), glm::vec3(ref), 1e-4f));
    if (std::fabs(ref.w) > 0.1f) {
      EXPECT_TRUE(VecNear(*m.TransformCoord(&out, v), glm::vec3(ref) / ref.w, 1e-3f));
    }
    Vec4 v4;
    m.TransformToVec4(&v4, v);
    EXPECT_TRUE(Near(v4.x, ref.x, 1e-4f) && Near(v4.w, ref.w, 1e-4f));
    glm::vec4 refn = G(m) * glm::vec4(G(v), 0);
    EXPECT_TRUE(VecNear(*m.TransformNormal(&out, v), glm::vec3(refn), 1e-4f));
    glm::vec4 ref2 = G(m) * glm::vec4(G(v), 2.5f);
    EXPECT_TRUE(VecNear(*m.TransformVec4(&out, v, 2.5f, &w), glm::vec3(ref2), 1e-4f));
    EXPECT_TRUE(Near(w, ref2.w, 1e-4f));
  }
}

TEST(Matrix, ModifiersMultiplyOnTheRight) {
  Matrix m, ref;
  Matrix::SetTranslationXYZ(1, 2, 3, &m);
  Matrix::Scale(2, 3, 4, &m);
  Vec3 t;
  EXPECT_TRUE(VecNear(*m.GetTranslation(&t), Vec3(2, 6, 12))) << "scales the translation too";

  Inputs in;
  for (int i = 0; i < 20; ++i) {
    Matrix base = in.WellConditioned(), x;
    float a = in.Uniform(-3, 3);
    Vec3 v = in.Vector(3);
    Quaternion q = in.Rotation();
    struct Case {
      void (*apply)(Matrix*, float, const Vec3&, const Quaternion&);
      void (*build)(Matrix*, float, const Vec3&, const Quaternion&);
    } cases[] = {
        {[](Matrix* m, float, const Vec3& v, const Quaternion&) { Matrix::ScaleVec(v, m); },
         [](Matrix* m, float, const Vec3& v, const Quaternion&) { Matrix::SetScaling(v, m); }},
        {[](Matrix* m, float, const Vec3& v, const Quaternion&) { Matrix::Translate(v, m); },
         [](Matrix* m, float, const Vec3& v, const Quaternion&) { Matrix::SetTranslation(v, m); }},
        {[](Matrix* m, float a, const Vec3&, const Quaternion&) { Matrix::RotateX(a, m); },
         [](Matrix* m, float a, const Vec3&, const Quaternion&) { Matrix::SetRotationX(a, m); }},
        {[](Matrix* m, float a, const Vec3&, const Quaternion&) { Matrix::RotateY(a, m); },
         [](Matrix* m, float a, const Vec3&, const Quaternion&) { Matrix::SetRotationY(a, m); }},
        {[](Matrix* m, float a, const Vec3&, const Quaternion&) { Matrix::RotateZ(a, m); },
         [](Matrix* m, float a, const Vec3&, const Quaternion&) { Matrix::SetRotationZ(a, m); }},
        {[](Matrix* m, float a, const Vec3& v, const Quaternion&) { Matrix::RotateAxisVec(a, v, m); },
         [](Matrix* m, float a, const Vec3& v, const Quaternion&) { Matrix::SetRotationAxis(a, v, m); }},
        {[](Matrix* m, float a, const Vec3& v, const Quaternion&) { Matrix::RotateEuler(a, v.x, v.y, m); },
         [](Matrix* m, float a, const Vec3& v, const Quaternion&) { Matrix::SetRotationEuler(a, v.x, v.y, m); }},
        {[](Matrix* m, float, const Vec3&, const Quaternion& q) { Matrix::Rotate(q, m); },
         [](Matrix* m, float, const Vec3&, const Quaternion& q) { Matrix::FromQuaternion(q, m); }},
    };
    for (const Case& c : cases) {
      m = base;
      c.apply(&m, a, v, q);
      c.build(&x, a, v, q);
      EXPECT_TRUE(MatNear(m, G(x) * G(base), 1e-4f));
    }
  }
}

TEST(Matrix, ReadingPartsAndRigidInverse) {
  Matrix s = Scaling(2, 1, 1), r, m;
  Matrix::SetRotationZ(kPi / 4, &r);
  Matrix::Multiply(&m, s, r);
  Vec3 scale;
  m.GetScale(&scale);
  EXPECT_TRUE(VecNear(scale, Vec3(std::sqrt(2.5f), std::sqrt(2.5f), 1))) << "column lengths";

  Inputs in;
  for (int i = 0; i < 50; ++i) {
    Quaternion q = in.Rotation();
    Vec3 t = in.Vector(), sc(in.Uniform(0.5f, 3), in.Uniform(0.5f, 3), in.Uniform(0.5f, 3)), out;
    Matrix rot, rs, rigid;
    q.ToMatrix(&rot);
    Matrix::Multiply(&rs, rot, Scaling(sc.x, sc.y, sc.z));  // columns scaled
    EXPECT_TRUE(VecNear(*rs.GetScale(&out), sc, 1e-4f));
    Quaternion back, expected;
    rs.GetRotation(&back);
    expected.FromMatrix(rot);
    if (back.Dot(expected) < 0) back.Negated(&back);
    EXPECT_TRUE(QuatNear(back, G(expected), 1e-4f));

    rigid = rot;
    rigid.SetTranslationRow(t);
    Matrix inv;
    EXPECT_TRUE(MatNear(*rigid.InverseRigid(&inv), glm::inverse(G(rigid)), 1e-4f));
    EXPECT_TRUE(VecNear(*rigid.GetTranslation(&out), t));
    rigid.ClearTranslation();
    EXPECT_TRUE(rigid.GetTranslation(&out)->IsZero());
  }
}

TEST(Matrix, DecomposeRecoversTranslationRotationAndScale) {
  Inputs in;
  for (int i = 0; i < 50; ++i) {
    Quaternion q = in.Rotation();
    Vec3 t = in.Vector(), sc(in.Uniform(0.5f, 3), in.Uniform(0.5f, 3), in.Uniform(0.5f, 3));
    bool mirror = i % 2 == 1;
    if (mirror) sc.x = -sc.x;
    Matrix rot, m, rotation;
    q.ToMatrix(&rot);
    // The scale is read per column (as GetScale does): rotation, then scale.
    Matrix::Multiply(&m, rot, Scaling(sc.x, sc.y, sc.z));
    m.SetTranslationRow(t);
    Vec3 tt, ss;
    m.Decompose(&tt, &rotation, &ss);
    EXPECT_TRUE(VecNear(tt, t));
    Vec3 abs_scale(std::fabs(sc.x), sc.y, sc.z);
    EXPECT_TRUE(VecNear(ss, mirror ? Vec3(-abs_scale.x, sc.y, sc.z) : sc, 1e-4f));
    if (!mirror) {
      EXPECT_TRUE(MatNear(rotation, rot, 1e-4f));
    }
    // Rotation · scale rebuilds the linear part in either case (a mirror
    // stays in the rotation).
    Matrix rebuilt;
    Matrix::Multiply(&rebuilt, rotation, Scaling(std::fabs(ss.x), ss.y, ss.z));
    rebuilt.SetTranslationRow(t);
    EXPECT_TRUE(MatNear(rebuilt, m, 1e-4f));
  }
}

TEST(Matrix, DecomposeStopsOnDegenerateInput) {
  Matrix flat = Scaling(0, 2, 3), rotation;
  Vec3 t, s;
  flat.Decompose(&t, &rotation, &s);
  EXPECT_TRUE(MatNear(rotation, glm::mat4(1.0f)));
  EXPECT_TRUE(VecNear(s, Vec3(0, 2, 3)));

  Matrix bad;
  bad.SetIdentity();
  bad.m[0][1] = std::numeric_limits<float>::quiet_NaN();
  bad.Decompose(&t, &rotation, &s);  // must return: the iteration is bounded
  SUCCEED();
}

TEST(Matrix, EulerAnglesFromElements) {
  Inputs in;
  for (int i = 0; i < 100; ++i) {
    float heading = in.Uniform(-3, 3), pitch = in.Uniform(-1.4f, 1.4f), roll = in.Uniform(-3, 3);
    // Column-vector R = Ry(heading) · Rz(pitch) · Rx(roll), stored in the
    // engine's row-by-row layout.
    glm::quat q = glm::angleAxis(heading, glm::vec3(0, 1, 0)) *
                  glm::angleAxis(pitch, glm::vec3(0, 0, 1)) * glm::angleAxis(roll, glm::vec3(1, 0, 0));
    Matrix m = E(glm::transpose(glm::mat4_cast(q)));
    Vec3 out;
    m.ToEuler(&out);
    EXPECT_TRUE(VecNear(out, Vec3(heading, pitch, roll), 1e-3f));
    Vec3 from_quaternion;
    E(q).ToEuler(&from_quaternion);
    EXPECT_TRUE(VecNear(from_quaternion, Vec3(roll, heading, pitch), 1e-3f));
  }
  // At the pole the roll folds into the heading.
  glm::quat pole = glm::angleAxis(0.5f, glm::vec3(0, 1, 0)) * glm::angleAxis(kPi / 2, glm::vec3(0, 0, 1));
  Vec3 out;
  E(glm::transpose(glm::mat4_cast(pole))).ToEuler(&out);
  EXPECT_TRUE(VecNear(out, Vec3(0.5f, 1.5707964f, 0)));
  pole = glm::angleAxis(-kPi / 2, glm::vec3(0, 0, 1));
  E(glm::transpose(glm::mat4_cast(pole))).ToEuler(&out);
  EXPECT_TRUE(VecNear(out, Vec3(0, -1.5707964f, 0)));

  Matrix m;
  Quaternion q = E(glm::angleAxis(0.7f, glm::vec3(0, 0, 1)));
  Matrix::FromQuaternion(q, &m);
  m.GetEulerAngles(&out);
  // GetRotation reads the matrix in the row-vector sense: the conjugate.
  EXPECT_TRUE(VecNear(out, Vec3(0, 0, -0.7f)));
}

TEST(Matrix, FrameIsTheInverseOfARightHandedLookAt) {
  Inputs in;
  for (int i = 0; i < 50; ++i) {
    Vec3 p = in.Vector(), d = in.Vector(), up = in.UnitVector(), target;
    Matrix frame;
    Matrix::SetFrame(p, d, up, &frame);
    Vec3::Add(&target, p, d);
    EXPECT_TRUE(MatNear(frame, glm::inverse(glm::lookAtRH(G(p), G(target), G(up))), 1e-4f));
  }
  Matrix frame;
  Matrix::SetFrame(Vec3(1, 2, 3), Vec3(0, 0, -1), Vec3(0, 1, 0), &frame);
  EXPECT_TRUE(MatNear(frame, glm::translate(glm::mat4(1), glm::vec3(1, 2, 3))));
}

TEST(Matrix, ReflectAboutAPlane) {
  Matrix m;
  Vec3 out;
  struct Case {
    Plane plane;
    Vec3 p, reflected;
  } cases[] = {
      {{0, 1, 0, -2}, {1, 5, 3}, {1, -1, 3}},
      {{0, 2, 0, -4}, {1, 5, 3}, {1, -1, 3}},  // normalised first
      {{1, 0, 0, 0}, {4, 1, 2}, {-4, 1, 2}},
      {{1, 1, 0, 0}, {1, 0, 0}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    Matrix::SetReflect(&m, c.plane);
    EXPECT_TRUE(VecNear(*m.TransformCoord(&out, c.p), c.reflected));
  }
  Inputs in;
  for (int i = 0; i < 20; ++i) {
    Plane pl(in.UnitVector(), in.Uniform(-5, 5));
    Matrix::SetReflect(&m, pl);
    EXPECT_TRUE(MatNear(*Matrix::Multiply(&m, m, m), glm::mat4(1.0f), 1e-5f)) << "involution";
    EXPECT_TRUE(Near(m.Determinant(), 1.0f));
  }
}

TEST(Matrix, ScreenProjectionRoundTrips) {
  Matrix view, proj, vp;
  Matrix::SetLookAt(Vec3(3, 4, -10), Vec3(3, 4, 0), Vec3(0, 1, 0), &view, false);
  Matrix::SetPerspective(1.0f, 4.0f / 3, 1, 100, &proj, false);
  Matrix::Multiply(&vp, view, proj);
  Vec3 s;
  float w = ProjectPoint(Vec3(3, 4, 20), &s, vp, 320, 240);
  EXPECT_TRUE(VecNear(s, Vec3(320, 240, s.z))) << "the view axis lands in the centre";
  EXPECT_NEAR(w, 30, 1e-4);

  Inputs in;
  for (int i = 0; i < 50; ++i) {
    Vec3 p(in.Uniform(-5, 11), in.Uniform(-4, 12), in.Uniform(0, 50)), back;
    glm::vec4 clip = G(vp) * glm::vec4(G(p), 1);
    float pw = ProjectPoint(p, &s, vp, 320, 240);
    EXPECT_TRUE(Near(pw, clip.w, 1e-4f));
    EXPECT_TRUE(VecNear(s, glm::vec3((clip.x / clip.w + 1) * 320, (1 - clip.y / clip.w) * 240,
                                     clip.z / clip.w), 1e-4f));
    UnprojectPoint(s, pw, &back, vp, 320, 240);
    EXPECT_TRUE(VecNear(back, p, 1e-3f));
  }
  Vec3 out(9, 9, 9);
  EXPECT_EQ(UnprojectPoint(Vec3(1, 1, 1), 1, &out, Matrix::Zero(), 320, 240), 0.0f);
  EXPECT_TRUE(out.IsZero());
}
