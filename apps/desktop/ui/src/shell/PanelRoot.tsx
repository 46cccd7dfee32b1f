import { useState } from 'react';
import { resolveTheme } from '../styles/theme';
import { FailSafe, FailureView } from './FailSafe';
import { PanelShell } from './PanelShell';

/** A bare panel around the failure view, for when the shell itself could not be drawn. */
function ShellFailure({ onBack }: { onBack: () => void }) {
  return (
    <div className="panel-shell" data-theme={resolveTheme('system')}>
      <div className="panel-body overlay-scroll-shell">
        <div className="overlay-scroll">
          <FailureView onBack={onBack} />
        </div>
      </div>
    </div>
  );
}

/** The page's root: the panel shell, started afresh when it fails to draw. */
export function PanelRoot() {
  const [generation, setGeneration] = useState(0);
  return (
    <FailSafe resetKey={generation} fallback={<ShellFailure onBack={() => setGeneration((n) => n + 1)} />}>
      <PanelShell key={generation} />
    </FailSafe>
  );
}
