import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { invoke, listenInOrder, openDialog, pickFolder } from '../host/bridge';
import { readPreferences, readProgress, readSelectionItems, readSummary } from '../host/payloads';
import { DEFAULT_PREFERENCES, type Preferences, type SelectionItem } from '../host/records';
import { useResolvedTheme } from '../styles/theme';
import { baseName } from '../text/text';
import { ActionView } from '../views/ActionView';
import { ConfigureView } from '../views/ConfigureView';
import { isDraftValid, makeDraft, type ExtractDraft } from '../views/draft';
import { EmptyView } from '../views/EmptyView';
import { useInspectionModel } from '../views/inspection';
import { ReportView } from '../views/ReportView';
import { SettingsView } from '../views/SettingsView';
import { ToastView } from '../views/ToastView';
import { TutorialOverlay } from '../views/TutorialOverlay';
import { WorkingView } from '../views/WorkingView';
import { CommitDismissKeys } from './CommitDismissKeys';
import { FailSafe, FailureView } from './FailSafe';
import { Header } from './Header';
import { OverlayScroll } from './OverlayScroll';
import { panelHeight, panelSubtitle, type PanelView } from './panelView';
import { buildPlan } from './plan';
import { useFreshContentGuard, useSingleFlight } from './pointerGuards';

export const TOAST_DELAY_MS = 320;

/** An archive picked in the file dialog, or null for a path that names no ZIP or RAR file. */
export function browsedItem(path: string): SelectionItem | null {
  const name = baseName(path);
  const lower = name.toLowerCase();
  if (!lower.endsWith('.zip') && !lower.endsWith('.rar')) return null;
  return { path, name, format: lower.endsWith('.rar') ? 'rar' : 'zip' };
}

function swallow(promise: Promise<unknown>): void {
  promise.catch(() => {});
}

/** The root of the panel page: the current view, its header, keys and native events. */
export function PanelShell() {
  const [view, setViewState] = useState<PanelView>({ kind: 'empty' });
  const [prefs, setPrefsState] = useState<Preferences | null>(null);
  const [tutorial, setTutorial] = useState(false);
  const [arming, setArmingState] = useState(false);
  // The view that failed to draw, while it is still the current one.
  const [failedView, setFailedView] = useState<PanelView | null>(null);

  // Event handlers and resumed steps act on the state as it is when they run.
  const viewRef = useRef(view);
  const prefsRef = useRef(prefs);
  const armingRef = useRef(false);
  const doneFolder = useRef<string | null>(null);
  const toastTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const sentHeight = useRef<number | null>(null);
  const prefsAsked = useRef(false);

  const show = useCallback((next: PanelView) => {
    viewRef.current = next;
    setViewState(next);
  }, []);
  const setPrefs = useCallback((next: Preferences) => {
    prefsRef.current = next;
    setPrefsState(next);
  }, []);
  const setArming = (on: boolean) => {
    armingRef.current = on;
    setArmingState(on);
  };
  const clearToast = () => {
    clearTimeout(toastTimer.current);
    toastTimer.current = undefined;
  };

  const model = useInspectionModel();
  const browsing = useSingleFlight();
  const selecting = useSingleFlight();
  // A view is new when its kind changes, and so is every new set of archives.
  const freshView = useFreshContentGuard(view.kind === 'action' ? view.archives : view.kind);
  const theme = useResolvedTheme(prefs?.theme ?? 'system');
  const height = panelHeight(view);
  const hotkey = prefs?.hotkey ?? DEFAULT_PREFERENCES.hotkey;

  useEffect(() => {
    if (sentHeight.current === height) return;
    sentHeight.current = height;
    swallow(invoke('set_panel_height', { height }));
  }, [height]);

  useEffect(() => {
    if (prefsAsked.current) return;
    prefsAsked.current = true;
    invoke('get_preferences').then(
      (answer) => setPrefs(readPreferences(answer)),
      () => setPrefs(DEFAULT_PREFERENCES),
    );
  }, [setPrefs]);

  useEffect(() => () => clearTimeout(toastTimer.current), []);

  const clearPanel = () => {
    model.reset();
    show({ kind: 'empty' });
  };

  const closePanel = () => {
    model.cancel();
    clearPanel();
    swallow(invoke('hide_panel'));
  };

  const onOpen = (payload: unknown) => {
    model.reset();
    const items = readSelectionItems(payload);
    show(items.length > 0 ? { kind: 'action', archives: items } : { kind: 'empty' });
  };

  const onProgress = (payload: unknown) => {
    const progress = readProgress(payload);
    const current = viewRef.current;
    show(
      current.kind === 'working' ? { ...current, progress } : { kind: 'working', progress, archives: [] },
    );
  };

  const onFinished = (payload: unknown) => {
    clearToast();
    const summary = readSummary(payload);
    if (summary.failed.length > 0) {
      show({ kind: 'report', report: summary });
      return;
    }
    const current = viewRef.current;
    const wasWorking = current.kind === 'working';
    if (current.kind === 'working') {
      show({ ...current, progress: current.progress ? { ...current.progress, fraction: 1 } : null });
    }
    toastTimer.current = setTimeout(() => {
      toastTimer.current = undefined;
      if (!wasWorking || viewRef.current.kind !== 'working') return;
      show({ kind: 'toast', folder: doneFolder.current, archives: summary.succeeded });
    }, TOAST_DELAY_MS);
  };

  const events = useRef({ onOpen, onProgress, onFinished });
  useLayoutEffect(() => {
    events.current = { onOpen, onProgress, onFinished };
  });

  const loaded = prefs !== null;
  useEffect(() => {
    if (!loaded) return;
    return listenInOrder([
      ['panel://open', (p: unknown) => events.current.onOpen(p)],
      ['extract://progress', (p: unknown) => events.current.onProgress(p)],
      ['extract://finished', (p: unknown) => events.current.onFinished(p)],
    ]);
  }, [loaded]);

  const armStep = async (archives: SelectionItem[], named: boolean) => {
    const current = prefsRef.current;
    if (!current) return;
    let draft = makeDraft(archives, current);
    if (named) {
      draft = { ...draft, routing: 'each_own_subfolder' };
    } else {
      const folder = await pickFolder('Extract to folder');
      if (folder === null) return;
      draft = { ...draft, destinationPath: folder, routing: 'one_destination' };
    }
    show({ kind: 'configure', draft });
    model.start(archives, {});
  };

  const armDraft = async (archives: SelectionItem[], named: boolean) => {
    if (armingRef.current) return;
    setArming(true);
    try {
      await armStep(archives, named);
    } catch {
      // A failed dialog ends the step; the view stays as it was.
    } finally {
      setArming(false);
    }
  };

  const browseStep = async () => {
    let chosen: string | string[] | null;
    try {
      chosen = await openDialog({
        title: 'Choose ZIP or RAR archives',
        multiple: true,
        filters: [{ name: 'Archives', extensions: ['zip', 'rar'] }],
      });
    } catch {
      return;
    }
    if (!chosen) return;
    const items = (Array.isArray(chosen) ? chosen : [chosen])
      .map(browsedItem)
      .filter((item): item is SelectionItem => item !== null);
    if (items.length > 0) show({ kind: 'action', archives: items });
  };
  const browseArchives = () => browsing(browseStep);

  const readSelection = () =>
    selecting(() =>
      invoke('get_selection').then(
        (answer) => {
          const items = readSelectionItems(answer);
          show(items.length > 0 ? { kind: 'action', archives: items } : { kind: 'empty' });
        },
        () => show({ kind: 'empty' }),
      ),
    );

  const startExtraction = (draft: ExtractDraft) => {
    const planned = buildPlan(draft, model.inspection);
    if (!planned) return;
    doneFolder.current = planned.doneFolder;
    clearToast();
    show({ kind: 'working', progress: null, archives: draft.archives });
    swallow(invoke('start_extract', { plan: planned.plan }));
  };

  const openFolder = (folder: string) => swallow(invoke('open_path', { path: folder }));

  const saveSettings = async (next: Preferences) => {
    await invoke('set_preferences', { prefs: next });
    setPrefs(next);
    show({ kind: 'empty' });
  };

  let commit: (() => void) | undefined;
  let dismiss: (() => void) | undefined;
  let body;
  switch (view.kind) {
    case 'empty':
      commit = browseArchives;
      body = <EmptyView hotkey={hotkey} onBrowse={commit} onUseSelection={readSelection} />;
      break;
    case 'action': {
      const { archives } = view;
      if (!arming) commit = () => void armDraft(archives, true);
      dismiss = clearPanel;
      body = (
        <ActionView
          archives={archives}
          arming={arming}
          onNamedSubfolder={() => void armDraft(archives, true)}
          onChooseFolder={() => void armDraft(archives, false)}
          onClear={clearPanel}
        />
      );
      break;
    }
    case 'configure': {
      const { draft } = view;
      if (isDraftValid(draft)) commit = () => startExtraction(draft);
      dismiss = clearPanel;
      body = (
        <ConfigureView
          draft={draft}
          inspection={model.inspection}
          onChange={(next) => show({ kind: 'configure', draft: next })}
          onRescan={() => model.start(draft.archives, draft.passwords)}
          onExtract={() => startExtraction(draft)}
          onBack={() => show({ kind: 'action', archives: draft.archives })}
          onClear={clearPanel}
        />
      );
      break;
    }
    case 'working':
      body = <WorkingView progress={view.progress} archives={view.archives} />;
      break;
    case 'report':
      dismiss = closePanel;
      body = <ReportView report={view.report} onClose={closePanel} />;
      break;
    case 'toast': {
      const { folder } = view;
      const open = folder !== null ? () => openFolder(folder) : undefined;
      commit = open;
      dismiss = closePanel;
      body = <ToastView archives={view.archives} onOpenFolder={open} onClose={closePanel} />;
      break;
    }
    case 'settings':
      body = <SettingsView prefs={view.prefs} onSave={saveSettings} onBack={() => show({ kind: 'empty' })} />;
      break;
  }

  const failed = failedView === view;
  if (failed) commit = dismiss = clearPanel;
  const keysOff = tutorial || (view.kind === 'settings' && !failed);
  const inSettings = view.kind === 'settings';
  const shellStyle = { '--zq-panel-h': `${height}px` } as CSSProperties;

  return (
    <div className="panel-shell" data-theme={theme} style={shellStyle}>
      <CommitDismissKeys onCommit={keysOff ? undefined : commit} onDismiss={keysOff ? undefined : dismiss} />
      <Header
        theme={theme}
        subtitle={panelSubtitle(view)}
        onHelp={inSettings ? undefined : () => setTutorial(true)}
        onSettings={inSettings || !prefs ? undefined : () => show({ kind: 'settings', prefs })}
        onClose={closePanel}
      />
      <OverlayScroll className="panel-body" resetKey={view.kind} {...freshView}>
        <FailSafe
          resetKey={view}
          fallback={<FailureView onBack={clearPanel} />}
          onFailure={() => setFailedView(viewRef.current)}
        >
          {body}
        </FailSafe>
      </OverlayScroll>
      <TutorialOverlay open={tutorial} hotkey={hotkey} onClose={() => setTutorial(false)} />
    </div>
  );
}
