// ScriptCompiler: one compile of script text into a program (QEN_Script):
// the tokenizer, the preprocessor, the parser and the class compiler, with
// the state of the running compile. The program keeps what outlives a compile
// (classes, natives, globals, switches, the error record); each compile entry
// of QEN_Script makes a compiler for its compile, and a unit compiled in the
// middle of another runs on the outer unit's compiler.
#pragma once
#include <cstdint>

#include "foundation/containers/qen_array.h"
#include "foundation/core/qen_string.h"
#include "script/compiler/script_compile_state.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/script_lexer_state.h"

struct ScriptArgument;
struct ScriptCondition;

class ScriptCompiler {
 public:
  explicit ScriptCompiler(QEN_Script& program);
  ~ScriptCompiler();
  ScriptCompiler(const ScriptCompiler&) = delete;
  ScriptCompiler& operator=(const ScriptCompiler&) = delete;

  // The program the compile fills.
  QEN_Script& program;
  // The compiler of the compile running on this thread, or null.
  static ScriptCompiler* RunningOn(QEN_Script& program);
  // Runs a step on the compile running on this thread (a unit compiled in
  // the middle of another), else on a compiler made for it.
  template <typename Step>
  static auto Run(QEN_Script& program, Step step) {
    if (ScriptCompiler* running = RunningOn(program)) return step(*running);
    ScriptCompiler compiler(program);
    return step(compiler);
  }

  // --- The compile entries (QEN_Script's forward here)
  QEN_ScriptObject* CompileFile(const QEN_String& folder, const QEN_String& name);
  QEN_ScriptObject* CompileStream(File* stream, const QEN_String& path);
  QEN_ScriptObject* CompileString(const QEN_String& text, const QEN_String& path);
  QEN_ScriptExpression* CompileExpression(const QEN_String& text, QEN_ScriptContext* context);
  QEN_ScriptSentence* CompileBlock(const QEN_String& text, QEN_ScriptContext* context);
  bool AddCode(const QEN_String& text, QEN_ScriptContext* context);
  QEN_ScriptObject* ParseUnit(bool nested);
  bool BeginSource(QEN_String& text);
  // The program's ClearError, and the class the lexer held is let go.
  void ClearError();
  // Recorded on the program with this compile's position; only the first
  // error is kept.
  void ReportCompileError(int32_t code, const char* text1 = nullptr, const char* text2 = nullptr);
  void ReportCompileWarning(int32_t code, const char* text1 = nullptr, const char* text2 = nullptr);
  // The formatted length; code + 1 for a code without a text (buffer untouched).
  int32_t FormatCompileMessage(char* buffer, int32_t size, int32_t code, const char* text1,
                               const char* text2) const;

  // --- Tokenizer
  int32_t NextToken();
  // The common step is inline (below): the
  // lexer reads every character through here.
  inline uint8_t ReadChar();
  uint8_t ReadCharStep();
  void UnreadChar();
  void ScanNumber();
  void ScanIdentifier();
  void NormalizeSource();
  uint8_t GetSourceChar(int32_t position) const;
  void SetSourceChar(int32_t position, uint8_t c);
  void SaveLexerState(ScriptLexerState& record) const;
  void RestoreLexerState(const ScriptLexerState& record);
  int32_t GetLine() const;
  inline int32_t GetColumn() const;
  void SetLine(int32_t line);
  static bool IsIntegerKind(int32_t kind) { return kind >= 3 && kind <= 10; }
  inline bool IsIntegerKind() const;
  static bool IsOperatorKind(int32_t kind) { return kind >= 40 && kind <= 76; }
  // The state of this compile (script_compile_state.h).
  inline ScriptCompileState& CompileState();
  inline const ScriptCompileState& CompileState() const;
  inline ScriptLexerState& GetLexer();
  inline const ScriptLexerState& GetLexer() const;
  // The preprocessor suspends recording while it reads macro arguments.
  void SuspendTokenRecording(bool on);
  void FreeTokenCache();
  // Frees every record of a token list, wherever it was made, and empties it.
  void FreeTokenRecords(QEN_Array* list);
  QEN_ScriptObject* GetTopClass() const;

  // --- Preprocessor
  void Preprocess();
  // Mode 1 #include, mode 2 #filetolist.
  void IncludeFile(int32_t mode);
  void ReadDirectiveWord(uint8_t stop);
  void ReadDirectiveRest(uint8_t stop);
  // False when the end of the text came first.
  bool ReadMacroLine();
  void SkipToHash();
  void SkipSpaces();
  // False at the line end (consumed) or the end of the text.
  bool ReadExpressionWord(QEN_String& word);
  bool IsDirectiveName() const;
  // False when the member mask has the bit; otherwise skips the member.
  bool SkipMember(int32_t member_bit);
  static int32_t TypeCodeOfName(const QEN_String& name);
  // The empty value of a type (list size expressions cloned), and a source
  // converted to a type.
  void SetEmptyValue(QEN_ScriptValue& value, const QEN_ScriptType& type);
  void ConvertValue(QEN_ScriptValue& value, const QEN_ScriptType& type, const QEN_ScriptValue& source);
  // Library constants, then (search_globals) the script globals with and
  // without the class's package, then (search_class) the class's own.
  QEN_ScriptObjectProperty* FindConstant(const QEN_String& name, bool search_globals = true,
                                         bool search_class = true,
                                         const QEN_ScriptObject* script_class = nullptr) const;
  int32_t GetConditionalDepth() const;
  // Set while _eval, _run, added code or debugger text compiles: file
  // directives then take only relative names inside the game's file system.
  bool IsRuntimeCompile() const;

  // --- Source forms and the token cache
  bool LoadSource(File* stream, QEN_String& text);
  // The compiler's cleaning of a source in place: line ends normalised,
  // comments blanked out with the line ends inside them kept.
  void SetSourceText(QEN_String& text);
  bool ReadTokenCache(File* stream);
  bool WriteTokenCache(File* stream);
  void ClearTokenCache();
  // Writes name + ".pic" in the folder; a file that could not be filled is
  // deleted again.
  bool WriteTokenCacheFile(const QEN_String& folder, const QEN_String& name);
  // Attaches an empty token-cache list (or frees the attached one with null).
  void AttachTokenCache(QEN_Array* cache);

  // --- Packages
  bool ImportPackage(const QEN_String& path, const QEN_String& package_name, bool removal);
  void ScanPackageFolder(const QEN_String& prefix, const QEN_String& source_path,
                         const QEN_String& folder, const QEN_String& filter, bool recurse,
                         int32_t pack_index, bool removal);
  void ResolveClassFile(QEN_String& folder, QEN_String& name) const;
  bool ParseImportPackage();

  // --- Expression and statement parser, folding
  // Every routine stops once a compile error is recorded and returns null
  // after deleting what it built.
  QEN_ScriptExpression* ParseExpression();
  QEN_ScriptExpression* ParseLogicalLevel(QEN_ScriptExpression* left);
  QEN_ScriptExpression* ParseComparisonLevel(QEN_ScriptExpression* left);
  QEN_ScriptExpression* ParseBitShiftLevel(QEN_ScriptExpression* left);
  QEN_ScriptExpression* ParseAdditiveLevel(QEN_ScriptExpression* left);
  QEN_ScriptExpression* ParseMultiplicativeLevel(QEN_ScriptExpression* left);
  QEN_ScriptExpression* ParseUnary();
  QEN_ScriptValue* ParseOperandLeaf();
  QEN_ScriptValue* ParsePrimary(bool statement, bool write, bool qualified);
  QEN_ScriptList* ParseArgumentList();
  QEN_ScriptSentenceCall* ParseNew();
  QEN_ScriptSentenceCall* ParseDelete();
  QEN_String& ParseClassPath(QEN_String& out);
  QEN_ScriptSentenceCall* ParseCall(const QEN_String& name, bool value_use, bool lookup, bool qualified,
                                    const QEN_String& qualifier);
  QEN_ScriptSentence* ParseStatement();
  QEN_ScriptSentence* ParseOperand(bool qualified, bool statement, bool write, QEN_ScriptValue** out);
  QEN_ScriptSentenceAssignation* ParseAssignmentTail(QEN_ScriptValue* target, int32_t prefix, bool statement);
  QEN_ScriptSentence* ParseBlock();
  QEN_ScriptSentence* ParseIf();
  QEN_ScriptSentence* ParseRep();
  QEN_ScriptSentence* ParseWhile();
  QEN_ScriptSentence* ParseDoWhile();
  QEN_ScriptSentence* ParseFor();
  QEN_ScriptSentence* ParseSwitch(bool select);
  QEN_ScriptSentence* ParseSelect() { return ParseSwitch(true); }
  QEN_ScriptSentence* ParseNop();
  QEN_ScriptSentence* ParseBreak();
  QEN_ScriptSentence* ParseContinue();
  QEN_ScriptSentence* ParseExit();
  QEN_ScriptSentence* ParseReturn();
  QEN_ScriptSentence* ParseNative();
  ScriptCondition* ParseCondition();
  bool ParseBlockInto(QEN_Array& sentences);
  void AttachSourcePosition(QEN_ScriptSentence* sentence, int32_t line, int32_t column);
  QEN_ScriptExpression* FoldExpression(QEN_ScriptExpression* node);
  QEN_ScriptExpression* EvaluateConstantOperator(QEN_ScriptExpression* node, const QEN_ScriptValue* left,
                                                 const QEN_ScriptValue* right);
  void FoldConstantCast(QEN_ScriptValue* value);
  QEN_ScriptValue* CloneValue(const QEN_ScriptValue* value);
  QEN_ScriptExpression* SimplifyOperator(QEN_ScriptExpression* node, QEN_ScriptExpression* other,
                                         const QEN_ScriptValue* constant);
  QEN_ScriptExpression* SimplifyOperatorSwapped(QEN_ScriptExpression* node, const QEN_ScriptValue* constant,
                                                QEN_ScriptExpression* other) {
    return SimplifyOperator(node, other, constant);
  }
  // Name lookup as far as the statement parser needs it: locals of the
  // current body, properties and externals of the class and its bases, the
  // script globals.
  QEN_ScriptObjectProperty* FindVariable(const QEN_String& name, QEN_ScriptObject* script_class);
  void GetValueType(QEN_ScriptType& out, QEN_ScriptObject* script_class, const QEN_ScriptValue* value);
  void GetExpressionType(QEN_ScriptType& out, QEN_ScriptObject* script_class, const QEN_ScriptExpression* node);
  // A list literal item's type: the node's own typing, except that a leaf
  // naming a variable has the variable's type, not that of its reference.
  void GetListItemType(QEN_ScriptType& out, const QEN_ScriptExpression* node);
  // The compile entries' scope: CompileExpression and CompileBlock with the
  // class and body a running context stands for.
  QEN_ScriptExpression* CompileExpressionIn(const QEN_String& text, QEN_ScriptObject* script_class,
                                            QEN_ScriptObjectBody* body, QEN_ScriptContext* context);
  QEN_ScriptSentence* CompileBlockIn(const QEN_String& text, QEN_ScriptObject* script_class,
                                     QEN_ScriptObjectBody* body, QEN_ScriptContext* context);
  // Set by the preprocessor while it reads the arguments of a macro.
  bool IsScanningMacroArguments() const;
  void SetMacroArgumentScan(bool on);
  QEN_ScriptObjectFunction* GetCurrentFunction() const;
  void SetCurrentFunction(QEN_ScriptObjectFunction* function);
  bool GetInsideBody() const;
  void SetInsideBody(bool on);
  bool GetHasReturn() const;
  void SetHasReturn(bool on);
  // Names read as values that nothing declares: externals the unit resolves
  // when it ends. Owned by the compiler until then.
  uint32_t GetImplicitExternalCount() const;
  QEN_ScriptObjectProperty* GetImplicitExternal(uint32_t i) const;
  void FreeImplicitExternals();

  // --- Classes, members, functions, declarations, list and buffer literals
  //. Section ids for ParseDeclarationSection.
  static constexpr int32_t kSectionProperties = 1;
  static constexpr int32_t kSectionGlobals = 2;
  static constexpr int32_t kSectionDefines = 4;
  static constexpr int32_t kSectionConstants = 8;
  static constexpr int32_t kSectionExternals = 16;
  bool ParseClassDeclaration();
  bool ParseGlobalsSection();
  bool ParseDefinesSection();
  bool ParsePropertiesSection();
  bool ParseConstantsSection();
  bool ParseExternalsSection();
  bool ParseGlobalsBody();
  bool ParseImport();
  bool ParseNamespace();
  bool ParseClassMembers();
  bool ParseDeclarationSection(int32_t section);
  QEN_ScriptObjectState* ParseState();
  bool ParsePropertyAccessors(QEN_ScriptObjectProperty* property);
  void BindPropertyAccessors(const QEN_String& setter, const QEN_String& getter, QEN_ScriptObjectProperty* property);
  bool CompilePartialFile(const QEN_String& folder, const QEN_String& name, const QEN_String& text,
                          int32_t first_line);
  QEN_ScriptObjectFunction* ParseFunction(bool in_expression);
  bool ParsePointerClass(QEN_String& class_name, int32_t& levels);
  QEN_ScriptList* MakeParameterReferences(const QEN_ScriptList& parameters);
  bool InsertBaseCall(QEN_ScriptObject* script_class, QEN_ScriptObjectFunction* function,
                      QEN_ScriptObjectFunction* base_function);
  QEN_ScriptObjectProperty* ParseVariableDeclaration(QEN_String& name);
  bool ParseDeclarationType(QEN_ScriptObjectProperty* property);
  // Reads a declared type into a descriptor (pointer, list or a type name).
  bool ParseTypeDescriptor(QEN_ScriptType& out);
  bool TypesCompatible(const QEN_ScriptObjectProperty* a, const QEN_ScriptObjectProperty* b) const;
  // A script class standing for a native class, and the native class's
  // properties copied into a class (bound to its setter and getter natives).
  QEN_ScriptObject* NewNativeClassObject(const QEN_String& name);
  bool AddNativeClassProperties(QEN_ScriptObject* script_class, NativeClass* native_class);
  bool ParseListLiteral(QEN_ScriptList* list);
  bool ParseBufferLiteral(Buffer* buffer);
  int32_t GetMemberMask() const;
  void SetMemberMask(int32_t mask);
  int32_t GetSectionFlags() const;
  // Calls waiting for a function that is not declared yet.
  uint32_t GetPendingCallCount() const;


 private:
  // Whether the program's record of where the last compile stopped may be
  // read and written (no other thread is compiling).
  bool MayTouchRest() const;
  // Compile frames
  bool EnterCompile();
  void LeaveCompile();
  void BeginCompile(const QEN_String& file_name, const QEN_String& folder);
  // The frame of the run-time entries (expression, block, added code); false
  // when another compile holds the lock.
  bool EnterRunTimeCompile(uint8_t& outer_runtime);
  void LeaveRunTimeCompile(uint8_t outer_runtime);
  void EndRunTimeParse();
  void SetUpLineMap();
  void SplitPath(const QEN_String& path, QEN_String& folder, QEN_String& name) const;
  void AppendTokenChar(uint8_t c);
  // Appends bytes of an 8-bit source taken as they are, as AppendTokenChar would one by one.
  void AppendTokenBytes(const char* bytes, int32_t count);
  void ScanToken();
  void SkipBlanks();
  void ScanEscape(bool in_string);
  void ScanCharLiteral();
  void ScanRawString();
  bool SkipComment();
  bool IsIdentifierChar(uint8_t c) const;
  void ScanOperator();
  bool ReadDirective();
  // Preprocessor steps
  void HandleConditional(int32_t kind);
  bool SkipConditionalText(int32_t outer, int32_t level);
  bool EvaluateCondition(int32_t kind);
  void HandleElse();
  void HandleEndif();
  void HandlePragma();
  void HandleRegion();
  void HandleMetadata();
  void HandleDefine();
  void HandleUndef();
  void HandleMacro();
  bool OnDirectiveLine() const;
  void ReplaceSourceRange(int32_t start, int32_t end, const QEN_String& text);
  void ReplaceLineMapRange(int32_t line, int32_t old_count, int32_t new_count,
                           const QEN_String* path = nullptr);
  bool ResolveIncludeName(const QEN_String& raw, QEN_String& folder, QEN_String& name);
  bool ReadTextForm(File* stream, QEN_String& text, uint32_t* magic);
  void EndLoadedForms();
  void ReportDirectiveMessage(int32_t code, const char* text1, bool warning);
  const ScriptTokenBlock* FindTokenBlock(const QEN_Array* list) const;
  bool ReplayedTokenText(const ScriptToken& record, QEN_String& text) const;
  // Expression and statement parser
  QEN_ScriptExpression* ParseBinaryLevel(int32_t level, QEN_ScriptExpression* left);
  QEN_ScriptExpression* ParseRightOperand(int32_t level);
  bool ParseLoopBody(QEN_Array& body, bool trailing_nop);
  QEN_ScriptSentence* ParseRunBlock(QEN_ScriptObject* script_class, QEN_ScriptObjectBody* body);
  bool ParseCaseBody(QEN_Array& body);
  bool ExpectToken(int32_t kind, int32_t error);
  QEN_ScriptValue* FailOperand(QEN_ScriptValue* value);
  QEN_ScriptObjectProperty* FindOperandConstant(const QEN_String& name, QEN_ScriptObject* script_class);
  QEN_ScriptObjectProperty* MakeImplicitLocal(const QEN_String& name);
  QEN_ScriptObjectProperty* MakeImplicitExternal(const QEN_String& name);
  bool ReadClassConstant(const QEN_String& name, QEN_ScriptValue& value);
  int32_t MappedLine() const;
  // Classes and calls
  bool ParseSection(int32_t section);
  bool ParseSectionBody(int32_t section);
  bool ParseClassClauses(QEN_Array& partials, bool& native_from_bases);
  int32_t ParseClauseItem(QEN_Array& partials, bool implements);
  bool AddImplementedClass(QEN_ScriptObject* implemented, const QEN_String& item, bool check_clash);
  void RunPartialSecondPass(QEN_Array& partials);
  void CompletePendingCalls(QEN_ScriptObject* script_class);
  void AddPendingCall(QEN_ScriptSentenceCall* call, int32_t line, int32_t column);
  void DropPendingCalls(QEN_ScriptObject* script_class);
  void DropPendingCall(QEN_ScriptSentenceCall* call);
  bool ReleaseHeldClass(QEN_ScriptObject* held);
  // A unit compiled in the middle of another sets the outer unit aside.
  void SuspendUnit(ScriptOuterUnit& outer);
  void ResumeUnit(const ScriptOuterUnit& outer);
  void ResolvePropertyAccessors(QEN_ScriptObject* script_class);
  void ResolveImplicitExternals(QEN_ScriptObject* script_class);
  bool FileFunction(QEN_ScriptObjectFunction* function);
  QEN_ScriptObjectProperty* NewBodyLocal(QEN_ScriptObjectBody* body, const QEN_String& name);
  bool ReadDefaultValue(ScriptArgument* argument);
  void InitialiseProperty(QEN_ScriptObjectProperty* property, QEN_ScriptExpression* node);
  bool AddSectionProperty(int32_t section, const QEN_String& name, QEN_ScriptObjectProperty* property);
  QEN_ScriptValue* ParseCastOperand(const QEN_String& name, bool write);
  QEN_ScriptValue* ParseAnonymousFunction(QEN_ScriptValue* value);
  bool FileReadAllowed(const QEN_String& name) const;
  bool NativeDirectiveFollows();

  ScriptCompileState state_;
};

inline ScriptCompileState& ScriptCompiler::CompileState() { return state_; }
inline const ScriptCompileState& ScriptCompiler::CompileState() const { return state_; }

// The lexer's accessors, inline for the tokenizer's inner loop.
inline ScriptLexerState& ScriptCompiler::GetLexer() { return state_.lexer; }
inline const ScriptLexerState& ScriptCompiler::GetLexer() const { return state_.lexer; }
inline int32_t ScriptCompiler::GetColumn() const { return state_.lexer.column; }
inline bool ScriptCompiler::IsIntegerKind() const { return IsIntegerKind(state_.lexer.token.kind); }

// The common step (an 8-bit source, inside it, no line end) is inline: the
// lexer reads every character through here.
inline uint8_t ScriptCompiler::ReadChar() {
  ScriptLexerState& lexer = state_.lexer;
  const QEN_String* source = lexer.source;
  int32_t at = lexer.position;
  if (source && !source->IsWide() && at >= 0 && at < source->GetLength()) {
    auto c = static_cast<uint8_t>(source->GetText()[at]);
    if (c != '\r') {
      lexer.current_char = c;
      lexer.position = at + 1;
      ++lexer.column;
      return c;
    }
  }
  return ReadCharStep();
}
