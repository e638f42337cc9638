// The editor base class and how the effect's dispatcher drives an editor.
#include <gtest/gtest.h>

#include "tests/vst2/test_framework_support.h"

namespace {

char gParentWindow[16];  // stands for the host's window handle

// Each test gets a fresh PlainEffectX with a CountingEditor installed. editorsDestroyed is
// declared before effect, so it is destroyed after it. That way the effect's destructor, which
// deletes its editor, can still write the counter.
class EditorDispatch : public ::testing::Test {
protected:
    EditorDispatch() {
        editor = new CountingEditor(&editorsDestroyed);
        effect.setEditor(editor);
    }

    // Counts destructions of the fixture's editor. Any test that takes ownership back must delete
    // the editor itself for this to reach 1.
    int editorsDestroyed = 0;
    PlainEffectX effect;
    CountingEditor* editor;  // owned by the effect
};

TEST_F(EditorDispatch, GetRectHandsOverEditorsRectangle) {
    ERect* rect = nullptr;
    // The dispatcher stores the editor's rectangle pointer through ptr and returns the editor's
    // own getRect answer, here 1.
    EXPECT_EQ(effect.dispatcher(effEditGetRect, 0, 0, &rect, 0), 1);
    EXPECT_EQ(rect, &editor->ownRect);
    // With the editor answering 0, the dispatcher passes 0 on, and the second call still reaches
    // getRect, giving a count of 2.
    editor->rectAnswer = 0;
    EXPECT_EQ(effect.dispatcher(effEditGetRect, 0, 0, &rect, 0), 0);
    EXPECT_EQ(editor->getRectCalls, 2);
}

TEST_F(EditorDispatch, OpenPassesParentWindowAndAnswer) {
    // effEditOpen hands ptr to the editor as the parent window and returns the editor's answer
    // unchanged.
    EXPECT_EQ(effect.dispatcher(effEditOpen, 0, 0, gParentWindow, 0), 1);
    EXPECT_EQ(editor->systemWindow, gParentWindow);
    editor->openAnswer = 0;
    EXPECT_EQ(effect.dispatcher(effEditOpen, 0, 0, gParentWindow, 0), 0);
    EXPECT_EQ(editor->openCalls, 2);
}

TEST_F(EditorDispatch, CloseAndIdleAnswerZero) {
    // A pending update shows that effEditIdle runs the editor's idle. The posted flag turns into
    // exactly one update call.
    editor->postUpdate();
    EXPECT_EQ(effect.dispatcher(effEditClose, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(effect.dispatcher(effEditIdle, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(editor->closeCalls, 1);
    EXPECT_EQ(editor->updateCalls, 1);
}

TEST_F(EditorDispatch, OtherEditOpcodesReachNothing) {
    // postUpdate runs on every pass, but none of these opcodes reaches idle, so the flag stays
    // raised and nothing is counted.
    for (VstInt32 opcode : {effEditDraw, effEditMouse, effEditKey, effEditTop, effEditSleep}) {
        editor->postUpdate();
        EXPECT_EQ(effect.dispatcher(opcode, 1, 1, gParentWindow, 1.0f), 0) << opcode;
    }
    // A sum of zero means none of the four counted editor methods was called by any of the five
    // opcodes.
    EXPECT_EQ(editor->getRectCalls + editor->openCalls + editor->closeCalls + editor->updateCalls, 0);
    EXPECT_EQ(editor->updateFlag, 1);
}

TEST_F(EditorDispatch, SetEditorSetsAndClearsOnlyItsFlag) {
    // Installing the editor in the fixture set effFlagsHasEditor and nothing else.
    EXPECT_EQ(effect.getAeffect()->flags, effFlagsHasEditor);
    effect.canMono(true);
    // Clearing the editor removes only effFlagsHasEditor and keeps effFlagsCanMono, which was set
    // in between. From here on the test must delete the editor itself.
    effect.setEditor(nullptr);  // the effect no longer owns it
    EXPECT_EQ(effect.getAeffect()->flags, effFlagsCanMono);
    delete editor;
    EXPECT_EQ(editorsDestroyed, 1);
}

TEST(EditorOwnership, EffectDeletesItsEditorOnce) {
    int destroyed = 0;
    {
        PlainEffect effect;
        effect.setEditor(new CountingEditor(&destroyed));
    }
    // Leaving the scope destroys the effect, which deletes its editor exactly once.
    EXPECT_EQ(destroyed, 1);
}

TEST(EditorOwnership, WithoutEditorEditOpcodesStoreNothing) {
    PlainEffect effect;
    // The sentinel detects a write: without an editor, effEditGetRect answers 0 and leaves rect
    // untouched.
    ERect sentinel = {};
    ERect* rect = &sentinel;
    EXPECT_EQ(effect.dispatcher(effEditGetRect, 0, 0, &rect, 0), 0);
    EXPECT_EQ(rect, &sentinel);
    EXPECT_EQ(effect.dispatcher(effEditOpen, 0, 0, gParentWindow, 0), 0);
}

// The base editor starts with null effect and window and a clear flag. getRect writes null and
// answers 0, and open records the parent but still answers 0.
TEST(EditorBase, DefaultsStoreNullRectAndRememberParent) {
    AEffEditor editor;
    EXPECT_EQ(editor.effect, nullptr);
    EXPECT_EQ(editor.systemWindow, nullptr);
    EXPECT_EQ(editor.updateFlag, 0);
    ERect sentinel = {};
    ERect* rect = &sentinel;
    EXPECT_EQ(editor.getRect(&rect), 0);
    EXPECT_EQ(rect, nullptr);
    EXPECT_EQ(editor.open(gParentWindow), 0);
    EXPECT_EQ(editor.systemWindow, gParentWindow);
}

// A plain AEffEditor behind the dispatcher shows the base defaults surface through every edit
// opcode as 0.
TEST(EditorBase, ThroughDispatcherAnswersZero) {
    PlainEffect effect;
    auto* editor = new AEffEditor;
    effect.setEditor(editor);
    ERect sentinel = {};
    ERect* rect = &sentinel;
    EXPECT_EQ(effect.dispatcher(effEditGetRect, 0, 0, &rect, 0), 0);
    EXPECT_EQ(rect, nullptr);
    EXPECT_EQ(effect.dispatcher(effEditOpen, 0, 0, gParentWindow, 0), 0);
    EXPECT_EQ(editor->systemWindow, gParentWindow);
    EXPECT_EQ(effect.dispatcher(effEditIdle, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(effect.dispatcher(effEditClose, 0, 0, nullptr, 0), 0);
}

// Deferred redraw: postUpdate raises a flag, the next idle clears it and updates once.
struct IdleCase {
    const char* name;
    // Number of postUpdate calls made before the first idle; repeated posts collapse into one
    // raised flag.
    int postsBeforeIdle;
    // How many further postUpdate calls the editor's update makes while it runs, leaving the flag
    // raised for the next idle.
    int postsInsideUpdate;
    // Number of idle calls made after the posts.
    int idles;
    int expectedUpdates;
    // Flag value left after the last idle: 1 if an update is still pending, otherwise 0.
    VstInt32 expectedFlag;
};

std::ostream& operator<<(std::ostream& os, const IdleCase& c) { return os << c.name; }

class DeferredUpdate : public ::testing::TestWithParam<IdleCase> {};

// Trace for PostInsideUpdateWaitsForNextIdle: one post raises the flag, and the single idle clears
// it and calls update. Update posts again, so updateCalls is 1 and the flag ends at 1.
TEST_P(DeferredUpdate, IdleRunsPendingUpdateOnce) {
    const IdleCase& c = GetParam();
    CountingEditor editor;
    editor.postAgainInUpdate = c.postsInsideUpdate;
    for (int i = 0; i < c.postsBeforeIdle; ++i) editor.postUpdate();
    for (int i = 0; i < c.idles; ++i) editor.idle();
    EXPECT_EQ(editor.updateCalls, c.expectedUpdates);
    EXPECT_EQ(editor.updateFlag, c.expectedFlag);
}

// Trace for ThenSettles: the first idle updates and re-posts, the second idle updates again (count
// 2) without re-posting, and the third idle finds the flag clear.
INSTANTIATE_TEST_SUITE_P(Cases, DeferredUpdate,
                         ::testing::Values(IdleCase{"FreshIdleUpdatesNothing", 0, 0, 1, 0, 0},
                                           IdleCase{"PostWithoutIdle", 1, 0, 0, 0, 1},
                                           IdleCase{"OnePostOneUpdate", 1, 0, 1, 1, 0},
                                           IdleCase{"TwoPostsOneUpdate", 2, 0, 1, 1, 0},
                                           IdleCase{"SecondIdleUpdatesNothing", 2, 0, 2, 1, 0},
                                           IdleCase{"PostInsideUpdateWaitsForNextIdle", 1, 1, 1, 1, 1},
                                           IdleCase{"PostInsideUpdateRunsAtNextIdle", 1, 1, 2, 2, 0},
                                           IdleCase{"ThenSettles", 1, 1, 3, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same deferral through the dispatcher: an idle with nothing posted updates nothing, two posts
// give one update, and the second idle finds the flag clear.
TEST(DeferredUpdate, ThroughEditIdle) {
    PlainEffect effect;
    auto* editor = new CountingEditor;
    effect.setEditor(editor);
    effect.dispatcher(effEditIdle, 0, 0, nullptr, 0);
    EXPECT_EQ(editor->updateCalls, 0);
    editor->postUpdate();
    editor->postUpdate();
    effect.dispatcher(effEditIdle, 0, 0, nullptr, 0);
    effect.dispatcher(effEditIdle, 0, 0, nullptr, 0);
    EXPECT_EQ(editor->updateCalls, 1);
}

}  // namespace
